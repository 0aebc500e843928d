#include "dialogs/progress_text.h"

#include <QStringList>

#include "dialogs/qt_strings.h"
#include "engine/copy/progress_estimate.h"

namespace velunor {

QString FormatBytes(uint64_t bytes) {
    const QStringList units = UiText(IDS_BYTE_UNITS).split(QLatin1Char(' '));
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1536 is divided once and becomes 1.5 in the second unit. The last unit has no upper limit,
    // so the index stays within the list.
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

QString FormatElapsed(int64_t seconds) { return QString::fromStdString(FormatDuration(seconds)); }

}  // namespace velunor
