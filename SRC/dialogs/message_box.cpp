/*
 * Builds modal message boxes, runs them and reduces the answer to a button, an index or a bool.
 * DoMessageBox handles the standard buttons and carries the three short helpers;
 * DoMessageBoxWithActions handles custom buttons and carries the single-action form. Both block
 * until the user answers.
 */
#include "dialogs/message_box.h"

#include <QCheckBox>
#include <QPushButton>

#include "dialogs/qt_strings.h"

namespace velunor {

QMessageBox::StandardButton DoMessageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                         QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, UiText(IDS_APP_TITLE), text, buttons, parent);
    // Without this Qt guesses the format, and text that looks like markup would be rendered as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool DoMessageBoxWithAction(QWidget* parent, const QString& text, const QString& details, QMessageBox::Icon icon,
                            const QString& actionText) {
    // With an empty actionText there is no button to match, so the result is -1 and this returns
    // false.
    return DoMessageBoxWithActions(parent, text, details, icon, QStringList{actionText}) == 0;
}

int DoMessageBoxWithActions(QWidget* parent, const QString& text, const QString& details, QMessageBox::Icon icon,
                            const QStringList& actions, const QString& checkText, bool* checked) {
    QMessageBox box(icon, UiText(IDS_APP_TITLE), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    if (checked) {
        box.setCheckBox(new QCheckBox(checkText, &box));  // the box owns it
        box.checkBox()->setChecked(*checked);
    }
    // An empty text leaves a null placeholder so that indexes still match `actions`: for {"",
    // "B"}, choosing B returns 1.
    QList<QPushButton*> buttons;
    for (const QString& actionText : actions)
        buttons << (actionText.isEmpty() ? nullptr : box.addButton(actionText, QMessageBox::ActionRole));
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close box answer OK; with a second button Qt would find no answer for them.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    // The state is written back whichever button closed the box, OK included.
    if (checked) *checked = box.checkBox()->isChecked();
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons[i] != nullptr && box.clickedButton() == buttons[i]) return i;
    return -1;
}

void ShowError(QWidget* parent, int stringId) {
    DoMessageBox(parent, UiText(stringId), QMessageBox::Critical, QMessageBox::Ok);
}

// Escape counts as No here, so dismissing the question returns false.
bool AskYesNo(QWidget* parent, int stringId) {
    return DoMessageBox(parent, UiText(stringId), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void ShowInformation(QWidget* parent, int stringId) {
    DoMessageBox(parent, UiText(stringId), QMessageBox::Information, QMessageBox::Ok);
}

}  // namespace velunor
