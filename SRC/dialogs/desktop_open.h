#pragma once
// Opens a local file or folder in the desktop's own application (file browser, text viewer).
#include <functional>

class QString;
class QWidget;

namespace velunor {

// Starts the desktop's opener for `path` and returns at once. When the opener cannot be
// started, or ends soon with any exit status but 0 (xdg-open says 3 when it finds no
// program for the path, 4 when that program failed, 1 or 2 for other refusals), message
// 10107 is shown, owned by `parent` while that still exists. `done`, when given, hears
// once whether the path was opened.
void OpenOnDesktop(QWidget* parent, const QString& path, std::function<void(bool)> done = {});

// The opener program, "xdg-open" unless changed (tests give stand-ins). When it is not
// found on the PATH, Qt's desktop services open the path instead, through their
// registered handlers or the platform's own opener.
void SetDesktopOpener(const QString& program);

}  // namespace velunor
