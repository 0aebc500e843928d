#include "app/velunor_app.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>

#include "app/velunor_dlg.h"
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

QMessageBox::StandardButton CVelunorApp::DoMessageBox(QWidget* parent, const QString& text,
                                                      QMessageBox::Icon icon,
                                                      QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, UiText(IDS_APP_TITLE), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool CVelunorApp::DoMessageBoxWithAction(QWidget* parent, const QString& text, const QString& details,
                                         QMessageBox::Icon icon, const QString& actionText) {
    return DoMessageBoxWithActions(parent, text, details, icon, QStringList{actionText}) == 0;
}

int CVelunorApp::DoMessageBoxWithActions(QWidget* parent, const QString& text, const QString& details,
                                         QMessageBox::Icon icon, const QStringList& actions) {
    QMessageBox box(icon, UiText(IDS_APP_TITLE), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    QList<QPushButton*> buttons;
    for (const QString& actionText : actions)
        buttons << (actionText.isEmpty() ? nullptr : box.addButton(actionText, QMessageBox::ActionRole));
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close box answer OK; with a second button Qt would find no answer for them.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] != nullptr && box.clickedButton() == buttons[i]) return i;
    return -1;
}

void CVelunorApp::ShowError(QWidget* parent, int stringId) {
    DoMessageBox(parent, UiText(stringId), QMessageBox::Critical, QMessageBox::Ok);
}

bool CVelunorApp::AskYesNo(QWidget* parent, int stringId) {
    return DoMessageBox(parent, UiText(stringId), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void CVelunorApp::ShowInformation(QWidget* parent, int stringId) {
    DoMessageBox(parent, UiText(stringId), QMessageBox::Information, QMessageBox::Ok);
}

}  // namespace velunor
