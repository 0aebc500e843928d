#include "dialogs/progress_text.h"

#include <QStringList>

#include "dialogs/qt_strings.h"

namespace velunor {

QString FormatBytes(uint64_t bytes) {
    const QStringList units = UiText(IDS_BYTE_UNITS).split(QLatin1Char(' '));
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    const QString number = unit == 0 ? QString::number(bytes) : QString::number(value, 'f', 1);
    return number + QLatin1Char(' ') + units.value(unit);
}

QString FormatRate(uint64_t bytesPerSecond) {
    return UiText(IDS_RATE_FORMAT).arg(FormatBytes(bytesPerSecond));
}

QString FormatElapsed(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    const int64_t secs = seconds % 60;
    auto two = [](int64_t n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours > 0) return QString::number(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
    return QString::number(minutes) + QLatin1Char(':') + two(secs);
}

}  // namespace velunor
