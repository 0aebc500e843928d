#include "dialogs/desktop_open.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/velunor_app.h"
#include "res/strings.h"

namespace velunor {

bool OpenOnDesktop(QWidget* parent, const QString& path) {
    // Qt answers false only when it finds nothing to start; what the started application
    // then makes of the path is its own business.
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
    CVelunorApp::ShowError(parent, IDS_ERR_NO_OPENER);
    return false;
}

}  // namespace velunor
