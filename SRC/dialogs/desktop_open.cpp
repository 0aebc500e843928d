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
#include "res/strings.h"

namespace velunor {

namespace {

// xdg-open may stay until the program it started ends (generic desktops run it in the
// foreground): an exit after this long is that program's, not a failure to open.
constexpr qint64 kOpenerAnswerMs = 10000;

QString& OpenerProgram() {
    static QString program = QStringLiteral("xdg-open");
    return program;
}

void Report(QPointer<QWidget> parent, const std::function<void(bool)>& done, bool opened) {
    if (!opened) ShowError(parent.data(), IDS_ERR_NO_OPENER);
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
                         Report(owner, done, late || (status == QProcess::NormalExit && exitCode == 0));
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
