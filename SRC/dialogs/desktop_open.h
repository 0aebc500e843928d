#pragma once
// Opens a local file or folder in the desktop's own application (file browser, text viewer).
class QString;
class QWidget;

namespace velunor {

// True when an application was started for `path`. When the desktop has none to start
// (no xdg-open on the machine), says so in a message box owned by `parent` and returns false.
bool OpenOnDesktop(QWidget* parent, const QString& path);

}  // namespace velunor
