#pragma once
// Every message box of the system: titled "Velunor" whatever the application calls
// itself, plain text only. The dialogs use these directly; the application object
// offers the same under its own name.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace velunor {

// Returns the button the user chose.
QMessageBox::StandardButton DoMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons);
// A notice with `details` below its text and, when `actionText` is not empty, a button
// for one more thing to do besides OK. True when the user chose that button.
bool DoMessageBoxWithAction(QWidget* parent, const QString& text, const QString& details, QMessageBox::Icon icon,
                            const QString& actionText);
// The same with several such buttons (an empty text: no button); the index of the one
// chosen, -1 for OK. With `checked` given, a check box `checkText` below the text
// starts as *checked and leaves its state there.
int DoMessageBoxWithActions(QWidget* parent, const QString& text, const QString& details, QMessageBox::Icon icon,
                            const QStringList& actions, const QString& checkText = {}, bool* checked = nullptr);
// The usual three: a failure (error icon, OK), a question (Yes/No), a notice (OK).
void ShowError(QWidget* parent, int stringId);
bool AskYesNo(QWidget* parent, int stringId);
void ShowInformation(QWidget* parent, int stringId);

}  // namespace velunor
