#include "dialogs/desktop_open.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "dialogs/message_box.h"
#include "dialogs/qt_strings.h"
#include "res/strings.h"

namespace velunor {

namespace {

// xdg-open may stay until the program it started ends (generic desktops run it in the
// foreground): an exit after this long is that program's, not a failure to open.
constexpr qint64 kOpenerAnswerMs = 10000;
// No opener program could be started (or the platform's own had none).
constexpr int kNoOpener = -1;

QString& OpenerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

// What went wrong, in words that send the user to the right place: xdg-utils missing,
// no program set for the file type (xdg-open is there: 3), that program failing (4).
QString FailureText(int exitCode) {
    if (exitCode == kNoOpener) return UiText(IDS_ERR_NO_OPENER);
    if (exitCode == 3) return UiText(IDS_ERR_NO_PROGRAM_FOR_TYPE);
    if (exitCode == 4) return UiText(IDS_ERR_OPEN_PROGRAM_FAILED);
    return UiText(IDS_ERR_OPENER_FAILED).arg(exitCode);
}

void Report(QPointer<QWidget> parent, const std::function<void(bool)>& done, bool opened,
            int exitCode = kNoOpener) {
    if (!opened) DoMessageBox(parent.data(), FailureText(exitCode), QMessageBox::Critical, QMessageBox::Ok);
    if (done) done(opened);
}

}  // namespace

void SetDesktopOpener(const QString& program) { OpenerProgram() = program; }

void OpenOnDesktop(QWidget* parent, const QString& path, std::function<void(bool)> done) {
    const QPointer<QWidget> owner(parent);
    const QString program =
        OpenerProgram().isEmpty() ? QString() : QStandardPaths::findExecutable(OpenerProgram());
    if (program.isEmpty()) {
        Report(owner, done, QDesktopServices::openUrl(QUrl::fromLocalFile(path)));
        return;
    }
    // Owned by the application: it outlives the window that asked, and goes with the
    // process at the latest.
    auto* opener = new QProcess(QCoreApplication::instance());
    auto clock = std::make_shared<QElapsedTimer>();
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, owner, done, clock](int exitCode, QProcess::ExitStatus status) {
                         const bool late = clock->elapsed() >= kOpenerAnswerMs;
                         opener->deleteLater();
                         // A crash of the opener says no more than a failure of its own.
                         Report(owner, done, late || (status == QProcess::NormalExit && exitCode == 0),
                                status == QProcess::NormalExit ? exitCode : 1);
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, owner, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // a crash also ends in finished()
        opener->deleteLater();
        Report(owner, done, false);
    });
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    clock->start();
    opener->start(program, {path});
}

}  // namespace velunor
