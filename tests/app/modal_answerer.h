#pragma once
// Answers every message box and credential prompt that opens while it lives, as the test
// says, and records what it saw. The dialogs' own modal loops keep running, so nothing
// blocks: the answer comes from a timer on the same thread.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <functional>

#include "dialogs/query_account_dlg.h"
#include "dialogs/query_host_account_dlg.h"

namespace velunor::test {

// What to type into a credential prompt; `cancel` presses the cancel button instead.
struct PromptAnswer {
    QString userName;
    QString password;
    bool skip = false;
    bool cancel = false;
};

struct SeenPrompt {
    QString target;     // UNC name (share prompt) or host (host prompt)
    bool skipShown = false;
};

class ModalAnswerer {
public:
    // Message boxes: the button for a text; by default Yes for questions, else OK.
    std::function<QMessageBox::StandardButton(const QString&)> messageBox;
    std::function<PromptAnswer(const SeenPrompt&)> sharePrompt;
    std::function<PromptAnswer(const SeenPrompt&)> hostPrompt;
    // True for a message box text whose extra action button is to be pressed.
    std::function<bool(const QString&)> chooseAction;
    // For a message box text, the action button to press by its text (empty: none),
    // and whether to tick its check box first.
    std::function<QString(const QString&)> pressAction;
    std::function<bool(const QString&)> tickCheckBox;

    QStringList messages;
    QStringList details;  // what each message box shows below its text
    QList<QMessageBox::Icon> icons;
    QList<QStringList> actions;  // each message box's action buttons
    QStringList checkBoxes;      // each message box's check box text, empty for none
    QList<SeenPrompt> sharePrompts;
    QList<SeenPrompt> hostPrompts;

    ModalAnswerer() {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start();
    }

private:
    void Poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible() || answered.contains(modal)) return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Remember(modal);
            messages << box->text();
            details << box->informativeText();
            icons << box->icon();
            QStringList actionTexts;
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::ActionRole) actionTexts << button->text();
            actions << actionTexts;
            checkBoxes << (box->checkBox() ? box->checkBox()->text() : QString());
            if (box->checkBox() && tickCheckBox && tickCheckBox(box->text())) box->checkBox()->setChecked(true);
            const QString named = pressAction ? pressAction(box->text()) : QString();
            for (QAbstractButton* button : box->buttons()) {
                if (!named.isEmpty() && button->text() == named) {
                    button->click();
                    return;
                }
            }
            if (chooseAction && chooseAction(box->text())) {
                for (QAbstractButton* button : box->buttons()) {
                    if (box->buttonRole(button) == QMessageBox::ActionRole) {
                        button->click();
                        return;
                    }
                }
            }
            QMessageBox::StandardButton button =
                messageBox ? messageBox(box->text())
                           : (box->standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok);
            box->button(button)->click();
        } else if (auto* prompt = qobject_cast<CQueryAccountDlg*>(modal)) {
            Remember(modal);
            SeenPrompt seen{prompt->ControlText(1031), !prompt->Control(1034)->isHidden()};
            sharePrompts << seen;
            Answer(prompt, sharePrompt ? sharePrompt(seen) : PromptAnswer{{}, {}, false, true}, 1032, 1033, 1034);
        } else if (auto* hostDlg = qobject_cast<CQueryHostAccountDlg*>(modal)) {
            Remember(modal);
            SeenPrompt seen{hostDlg->ControlText(1050), false};
            hostPrompts << seen;
            Answer(hostDlg, hostPrompt ? hostPrompt(seen) : PromptAnswer{{}, {}, false, true}, 1051, 1052, 0);
        }
    }

    void Remember(QWidget* modal) {
        answered.insert(modal);
        // The next window may reuse a closed one's address.
        QObject::connect(modal, &QObject::destroyed, [this, modal] { answered.remove(modal); });
    }

    static void Answer(CTemplateDialog* dlg, const PromptAnswer& answer, int userId, int passwordId, int skipId) {
        if (answer.cancel) {
            dlg->ControlAs<QAbstractButton>(2)->click();
            return;
        }
        dlg->ControlAs<QLineEdit>(userId)->setText(answer.userName);
        dlg->ControlAs<QLineEdit>(passwordId)->setText(answer.password);
        if (answer.skip && skipId != 0) dlg->ControlAs<QAbstractButton>(skipId)->click();
        dlg->ControlAs<QAbstractButton>(1)->click();
    }

    QTimer timer;
    QSet<QWidget*> answered;
};

}  // namespace velunor::test
