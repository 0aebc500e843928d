#pragma once
// The system's dialogs are drawn on white: the dialog itself, its edit boxes, buttons
// (push buttons, check boxes, radio buttons, group boxes) and static texts. List boxes,
// combo boxes, pickers, progress bars and scroll bars keep the desktop's colours.
class QWidget;

namespace velunor {

void ApplyWhiteColouring(QWidget* dialog);

// True for the kinds of control that keep the desktop's colours.
bool KeepsPlatformColours(const QWidget* control);

}  // namespace velunor
