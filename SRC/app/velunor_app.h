#pragma once
// The application object: starts the user interface, runs the main dialog and shows every
// message box of the system.
#include "app/app_layer.h"
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>

namespace velunor {

class CVelunorApp : public QApplication {
    Q_OBJECT

public:
    CVelunorApp(int& argc, char** argv);

    // Prepares the interface, runs the main dialog until it closes; the exit code.
    int InitInstance();

    // Everything before the main dialog: settings key, Qt's Japanese texts, icon.
    void PrepareInterface();

    // Names the per-user settings key "Velunor". Nothing is ever stored under it.
    static void DeclareSettingsKey();

    // Makes Qt's own texts (standard buttons, the folder browser, the calendar) Japanese
    // like the rest of the interface, whatever the session's language. False when Qt's
    // Japanese translations are not installed; the texts then stay in English.
    static bool LoadJapaneseTranslations(QTranslator& translator);

    // Every message box goes through here: titled "Velunor" whatever the application
    // calls itself. Returns the button the user chose.
    static QMessageBox::StandardButton DoMessageBox(QWidget* parent, const QString& text,
                                                    QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons);
    // A notice with `details` below its text and, when `actionText` is not empty, a button
    // for one more thing to do besides OK. True when the user chose that button.
    static bool DoMessageBoxWithAction(QWidget* parent, const QString& text, const QString& details,
                                       QMessageBox::Icon icon, const QString& actionText);
    // The same with a button per non-empty text of `actions`: the index of the one chosen,
    // -1 for OK.
    static int DoMessageBoxWithActions(QWidget* parent, const QString& text, const QString& details,
                                       QMessageBox::Icon icon, const QStringList& actions,
                                       const QString& checkText = {}, bool* checked = nullptr);
    // The usual three: a failure (error icon, OK), a question (Yes/No), a notice (OK).
    static void ShowError(QWidget* parent, int stringId);
    static bool AskYesNo(QWidget* parent, int stringId);
    static void ShowInformation(QWidget* parent, int stringId);

private:
    QTranslator qtTranslator;
};

}  // namespace velunor
