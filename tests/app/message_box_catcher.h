#pragma once
// Answers the next message box that opens: records its title, icon, buttons and text,
// then presses `answer`.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace velunor::test {

struct SeenMessageBox {
    bool shown = false;
    QString title;
    QString text;
    QString informativeText;  // what the box shows below its text
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

class MessageBoxCatcher {
public:
    explicit MessageBoxCatcher(QMessageBox::StandardButton answer) : answer(answer) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] { Poll(); });
        timer.start();
    }
    const SeenMessageBox& Seen() const { return seen; }

private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        timer.stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        box->button(answer)->click();
    }

    QMessageBox::StandardButton answer;
    QTimer timer;
    SeenMessageBox seen;
};

}  // namespace velunor::test
