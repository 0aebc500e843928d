#include "app/velunor_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>

#include "app/velunor_dlg.h"
#include "dialogs/message_box.h"
#include "dialogs/stock_icons.h"
#include "dialogs/qt_strings.h"

namespace velunor {

CVelunorApp::CVelunorApp(int& argc, char** argv) : QApplication(argc, argv) {}

void CVelunorApp::DeclareSettingsKey() {
    QCoreApplication::setOrganizationName(QStringLiteral("Velunor"));
    QCoreApplication::setApplicationName(QStringLiteral("Velunor"));
}

bool CVelunorApp::LoadJapaneseTranslations(QTranslator& translator) {
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    // Dates in the calendar and numbers follow the interface's language too.
    QLocale::setDefault(japanese);
    if (!translator.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

void CVelunorApp::PrepareInterface() {
    DeclareSettingsKey();
    LoadJapaneseTranslations(qtTranslator);
    // Lets the desktop match the window to velunor.desktop for its taskbar entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("velunor"));
    setWindowIcon(AppIcon());
}

int CVelunorApp::InitInstance() {
    PrepareInterface();
    CVelunorDlg dialog;
    dialog.exec();
    return 0;
}

// The message boxes themselves live with the dialogs, which show them too.
QMessageBox::StandardButton CVelunorApp::DoMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                                      QMessageBox::StandardButtons buttons) {
    return velunor::DoMessageBox(parent, text, icon, buttons);
}

bool CVelunorApp::DoMessageBoxWithAction(QWidget* parent, const QString& text, const QString& details,
                                         QMessageBox::Icon icon, const QString& actionText) {
    return velunor::DoMessageBoxWithAction(parent, text, details, icon, actionText);
}

int CVelunorApp::DoMessageBoxWithActions(QWidget* parent, const QString& text, const QString& details,
                                         QMessageBox::Icon icon, const QStringList& actions,
                                         const QString& checkText, bool* checked) {
    return velunor::DoMessageBoxWithActions(parent, text, details, icon, actions, checkText, checked);
}

void CVelunorApp::ShowError(QWidget* parent, int stringId) { velunor::ShowError(parent, stringId); }

bool CVelunorApp::AskYesNo(QWidget* parent, int stringId) { return velunor::AskYesNo(parent, stringId); }

void CVelunorApp::ShowInformation(QWidget* parent, int stringId) { velunor::ShowInformation(parent, stringId); }

}  // namespace velunor
