#include "dialogs/dialog_units.h"

#include <QFontMetrics>
#include <QStringList>

namespace velunor {

namespace {

// Rounded a * b / c, as integer dialog arithmetic does it.
int MulDivRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    DialogBaseUnits units;
    units.charWidth = (alphabetWidth / 26 + 1) / 2;
    units.charHeight = metrics.height();
    return units;
}

int DluToPixelsX(int dluX, const DialogBaseUnits& units) { return MulDivRounded(dluX, units.charWidth, 4); }

int DluToPixelsY(int dluY, const DialogBaseUnits& units) { return MulDivRounded(dluY, units.charHeight, 8); }

QRect DluToPixels(const QRect& dluRect, const DialogBaseUnits& units) {
    // Convert both corners, not the size, so that adjacent controls stay adjacent.
    const int left = DluToPixelsX(dluRect.x(), units);
    const int top = DluToPixelsY(dluRect.y(), units);
    const int right = DluToPixelsX(dluRect.x() + dluRect.width(), units);
    const int bottom = DluToPixelsY(dluRect.y() + dluRect.height(), units);
    return QRect(left, top, right - left, bottom - top);
}

QSize DluToPixels(const QSize& dluSize, const DialogBaseUnits& units) {
    return QSize(DluToPixelsX(dluSize.width(), units), DluToPixelsY(dluSize.height(), units));
}

QFont TemplateFont(const QFont& base, int pointSize) {
    QFont font(base);
    // The templates were laid out for a Japanese UI font; Noto Sans CJK keeps every label
    // in one typeface instead of mixing a Latin font with substituted Japanese glyphs.
    QStringList families{QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                         QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                         QStringLiteral("TakaoPGothic")};
    families.append(base.families());
    font.setFamilies(families);
    if (pointSize > 0) font.setPointSize(pointSize);
    return font;
}

}  // namespace velunor
