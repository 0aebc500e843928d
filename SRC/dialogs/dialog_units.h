#pragma once
// Dialog units: template geometry is written in units of the dialog font, a quarter of the
// average character width across and an eighth of the character height down, so a template
// keeps its proportions whatever font and resolution it is shown with.
#include <QFont>
#include <QRect>
#include <QSize>

namespace velunor {

struct DialogBaseUnits {
    int charWidth = 0;   // average width of the Latin letters, in pixels
    int charHeight = 0;  // line height of the font, in pixels
};

// The base units of `font`, measured the way dialog templates expect.
DialogBaseUnits BaseUnitsOf(const QFont& font);

int DluToPixelsX(int dluX, const DialogBaseUnits& units);
int DluToPixelsY(int dluY, const DialogBaseUnits& units);
QRect DluToPixels(const QRect& dluRect, const DialogBaseUnits& units);
QSize DluToPixels(const QSize& dluSize, const DialogBaseUnits& units);

// The font of a template of `pointSize` points: a Japanese UI font where the desktop has one.
QFont TemplateFont(const QFont& base, int pointSize);

}  // namespace velunor
