// Renders every dialog of the application to PNG files, for looking at the layout:
//   velunor_screenshots OUTPUT_FOLDER
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QFileDialog>
#include <QPixmap>
#include <QProgressBar>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <memory>

#include "app/about_dlg.h"
#include "app/pass_outcome.h"
#include "app/velunor_app.h"
#include "app/velunor_dlg.h"
#include "dialogs/check_account_dlg.h"
#include "dialogs/copy_dlg.h"
#include "dialogs/error_list_dlg.h"
#include "dialogs/query_account_dlg.h"
#include "dialogs/query_host_account_dlg.h"
#include "dialogs/schedule_wait_dlg.h"
#include "dialogs/stock_icons.h"
#include "dialogs/verify_run_dlg.h"
#include "engine/copy/failure_reasons.h"
#include "engine/job/job_description.h"
#include "platform/events.h"
#include "platform/messages.h"
#include "log/error_list.h"
#include "res/strings.h"

namespace {

bool Render(QWidget* dialog, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = dialog->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), dialog->width(), dialog->height());
    return ok;
}

bool Save(QWidget* dialog, const QDir& folder, const QString& name, bool hideAfter = true) {
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) QTest::qWait(200);
    QApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    const bool ok = dialog->grab().save(path);
    std::printf("%s %s (%dx%d)\n", ok ? "wrote" : "FAILED", qPrintable(path), dialog->width(), dialog->height());
    if (hideAfter) dialog->hide();
    return ok;
}

// Renders the modal window about to open (a message box), then closes it.
void RenderNextModal(const QDir& folder, const QString& name, bool& ok) {
    QTimer::singleShot(500, [&folder, name, &ok] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) {
            ok = false;
            return;
        }
        ok &= Render(box, folder, name);
        box->close();
    });
}

}  // namespace

int main(int argc, char** argv) {
    velunor::CVelunorApp app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    // As the application starts: Qt's own texts in Japanese too.
    app.PrepareInterface();
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    bool ok = true;

    {
        // Nothing is browsed for the pictures.
        velunor::CVelunorDlg::SetBrowseProviderFactory(
            [] { return std::vector<std::unique_ptr<velunor::BrowseProvider>>{}; });
        velunor::CVelunorDlg dialog;
        ok &= Save(&dialog, folder, QStringLiteral("main-dialog"));
        dialog.SetControlText(1001, QStringLiteral("NAS01"));
        dialog.SetControlText(1005, QStringLiteral("admin"));
        dialog.OnHostFound(QStringLiteral("NAS01"));
        dialog.OnHostFound(QStringLiteral("FS02"));
        dialog.OnShareListDone(0, velunor::kSourceSide,
                               {QStringLiteral("Documents"), QStringLiteral("Tarvo Manual"), QStringLiteral("Projects"),
                                QStringLiteral("USB1"), QStringLiteral("経理部"), QStringLiteral("Photos"),
                                QStringLiteral("Archive")});
        dialog.SetChecked(1022, true);
        dialog.OnDestRemoteClicked();
        dialog.SetControlText(1011, QStringLiteral("FS02"));
        dialog.OnDestHostEdited();
        dialog.OnShareListDone(0, velunor::kDestSide, {QStringLiteral("migration"), QStringLiteral("backup")});
        dialog.SetControlText(1016, QStringLiteral("administrator"));
        // A destination share chosen: the job is complete, 実行 and コマンドとしてコピー are offered.
        dialog.ControlAs<QComboBox>(1014)->setCurrentIndex(0);
        dialog.OnDestShareOrUserChanged();
        dialog.SetChecked(1053, true);
        dialog.OnScheduleClicked();
        dialog.SetControlText(1067, QStringLiteral("2.5"));  // office hours: 2.5 MB/s
        ok &= Save(&dialog, folder, QStringLiteral("main-dialog-filled"));
    }
    {
        // The folder browser of the two 参照... buttons: Qt's own, in Japanese.
        QFileDialog browser(nullptr, QString::fromStdString(velunor::LoadString(velunor::IDS_BROWSE_DEST)));
        browser.setOption(QFileDialog::DontUseNativeDialog);
        browser.setFileMode(QFileDialog::Directory);
        browser.setOption(QFileDialog::ShowDirsOnly);
        ok &= Save(&browser, folder, QStringLiteral("folder-browser"));
    }
    {
        velunor::CAboutDlg dialog;
        ok &= Save(&dialog, folder, QStringLiteral("about-dialog"));
    }
    {
        // Running states: the check's worker and the copy run stand still here; the
        // dialogs get the messages a running worker would post.
        velunor::CCheckAccountDlg dialog;
        velunor::CShare share;
        share.host = "NAS01";
        share.SetShareName("Documents");
        share.skip = 1;  // passed over without a connection
        dialog.SetShares({share, share, share});
        ok &= Render(&dialog, folder, QStringLiteral("check-account-dialog-start"));
        dialog.SetControlText(1028, QStringLiteral("\\\\NAS01\\Documents"));
        dialog.ShowControl(1028, true);
        dialog.ControlAs<QProgressBar>(1029)->setRange(0, 3);
        dialog.ControlAs<QProgressBar>(1029)->setValue(2);
        ok &= Render(&dialog, folder, QStringLiteral("check-account-dialog"));
    }
    for (bool remote : {false, true}) {
        velunor::platform::Event release(velunor::platform::Event::ResetMode::Manual);
        // A large copy under way: the second pass of a repeated run, a 4 GiB image moving
        // at about 100 MiB/s after thousands of unchanged files were skipped.
        velunor::CCopyDlg dialog(nullptr, [&release](velunor::CopyJob& job) {
            for (int i = 0; i < 12000; ++i) {
                { const auto done = job.progress.BeginFile("\\\\NAS01\\総務\\f.docx", 3ULL << 20); }
                job.progress.EndFile(i % 40 == 0 ? velunor::CopyDone : velunor::CopySkipped);
            }
            // The count beside the copy has finished: 15,000 files, 52 GiB.
            job.progress.totalFiles = 15000;
            job.progress.totalBytes = 52ULL << 30;
            job.progress.totalsKnown = true;
            for (int i = 0; i < 3; ++i) job.progress.EndFile(velunor::CopyError);
            // Four copies at once: the large image and three small documents beside it.
            const auto image = job.progress.BeginFile("\\\\NAS01\\総務\\アーカイブ\\2024年度\\プロジェクト資料\\"
                                                      "設計レビュー\\仮想マシンのバックアップ\\server-2019-full-backup.vhdx",
                                                      4ULL << 30);
            const auto first = job.progress.BeginFile("\\\\NAS01\\総務\\議事録\\2024-11.docx", 48000);
            const auto second = job.progress.BeginFile("\\\\NAS01\\総務\\議事録\\2024-12.docx", 52000);
            const auto third = job.progress.BeginFile("\\\\NAS01\\総務\\名簿.xlsx", 31000);
            while (!release.Wait(50)) {
                job.bytesCopied.fetch_add(5ULL << 20);
                image.MovedBytes()->fetch_add(5ULL << 20);
            }
            return 0u;
        });
        dialog.SetPassNumber(2);
        velunor::CShare share;
        share.host = "NAS01";
        share.SetShareName("総務");
        dialog.Job().sources = {share};
        dialog.Job().destination = remote ? velunor::Destination::OnShare(velunor::MakeShare("FS02", "移行先", "", ""))
                                          : velunor::Destination::LocalFolder("/srv/migration");
        const QString name = remote ? QStringLiteral("copy-dialog-remote") : QStringLiteral("copy-dialog");
        dialog.show();
        ok &= Save(&dialog, folder, name + QStringLiteral("-start"), false);
        dialog.MessageWindow().post(velunor::platform::WM_COPY_SHARE_BEGIN, 0, 0);
        for (int i = 0; i < 12003; ++i) dialog.MessageWindow().post(velunor::platform::WM_COPY_FILE_DONE, 0, 0);
        QTest::qWait(3500);  // a few refreshes, so the rate and the time left have something to measure
        ok &= Save(&dialog, folder, name, false);
        dialog.EnableControl(2, false);  // as after "中止" answered with Yes
        ok &= Save(&dialog, folder, name + QStringLiteral("-stopping"), false);
        release.Set();
        dialog.hide();
    }
    // An error list as a run with four failed items writes it.
    const QTemporaryDir scratch;
    const QString errorList = scratch.filePath(QStringLiteral("velunor_202612191930_errors.log"));
    {
        using namespace velunor;
        const std::string lines =
            ErrorListLine("\\\\NAS01\\総務\\経理\\2023年度決算.xlsx", {LoadString(IDS_PART_DATA), LoadString(IDS_REASON_ACCESS_DENIED)}) +
            "\r\n" +
            ErrorListLine("\\\\NAS01\\総務\\経理\\仕訳帳.csv", DataFailure(platform::kDiskFull, platform::CopyStep::Write)) +
            "\r\n" +
            ErrorListLine("\\\\NAS01\\総務\\共有:メモ.txt", {LoadString(IDS_PART_NAME), LoadString(IDS_REASON_INVALID_NAME)}) +
            "\r\n" +
            ErrorListLine("\\\\NAS01\\総務\\アーカイブ", {LoadString(IDS_PART_ACL), LoadString(IDS_REASON_OWNER_REFUSED)}) +
            "\r\n";
        QFile file(errorList);
        ok &= file.open(QIODevice::WriteOnly) && file.write(lines.data(), static_cast<qint64>(lines.size())) ==
                                                     static_cast<qint64>(lines.size());
    }
    {
        velunor::CErrorListDlg dialog(nullptr, errorList);
        ok &= Save(&dialog, folder, QStringLiteral("error-list"));
    }
    for (velunor::RunResult runResult :
         {velunor::RunResult::Done, velunor::RunResult::Failed, velunor::RunResult::Stopped}) {
        // The final message, after a clean run, after one with failures that stayed the
        // same in the second pass, and after a stop.
        velunor::JobOutcome outcome;
        outcome.passes = 2;
        outcome.runResult = runResult;
        outcome.end = runResult == velunor::RunResult::Done   ? velunor::PassesEnd::NoDifferences
                      : runResult == velunor::RunResult::Failed ? velunor::PassesEnd::SameFailures
                                       : velunor::PassesEnd::Stopped;
        outcome.filesCopied = runResult == velunor::RunResult::Failed ? 0 : 12;
        outcome.bytesCopied = runResult == velunor::RunResult::Failed ? 0 : 38ull * 1024 * 1024;
        outcome.filesSkipped = 15873;
        outcome.filesFailed = runResult == velunor::RunResult::Done ? 0 : 3;
        outcome.totalFilesCopied = 15897;
        outcome.totalBytesCopied = 52ull * 1024 * 1024 * 1024 + 300ull * 1024 * 1024;
        outcome.resultLogPath = QStringLiteral("/srv/logs/velunor_202612191930.log");
        outcome.summaryLogPath = QStringLiteral("/srv/logs/velunor_202612191930_summary.log");
        if (runResult == velunor::RunResult::Failed) outcome.errorListPath = QStringLiteral("/srv/logs/velunor_202612191930_errors.log");
        outcome.verify = velunor::VerifyJob{};  // after every copy: 移行先を検証
        const QString name = runResult == velunor::RunResult::Done   ? QStringLiteral("outcome-message")
                             : runResult == velunor::RunResult::Failed ? QStringLiteral("outcome-message-errors")
                                              : QStringLiteral("outcome-message-stopped");
        RenderNextModal(folder, name, ok);
        velunor::ShowOutcome(nullptr, outcome);
    }
    {
        // After a preview: one pass, what a copy would do, nothing written.
        velunor::JobOutcome outcome;
        outcome.passes = 1;
        outcome.preview = true;
        outcome.filesCopied = 24;
        outcome.filesSkipped = 15861;
        outcome.bytesCopied = 210ull * 1024 * 1024;
        outcome.totalFilesCopied = 24;
        outcome.totalBytesCopied = 210ull * 1024 * 1024;
        outcome.resultLogPath = QStringLiteral("/srv/logs/velunor_202612191900.log");
        outcome.summaryLogPath = QStringLiteral("/srv/logs/velunor_202612191900_summary.log");
        RenderNextModal(folder, QStringLiteral("outcome-message-preview"), ok);
        velunor::ShowOutcome(nullptr, outcome);
    }
    {
        // A job that left a share out at the access check, and one whose 中止 came as its
        // pass was ending.
        velunor::JobOutcome outcome;
        outcome.passes = 1;
        outcome.filesCopied = 42;
        outcome.bytesCopied = 180ull * 1024 * 1024;
        outcome.totalFilesCopied = 42;
        outcome.totalBytesCopied = 180ull * 1024 * 1024;
        outcome.skippedShares = {QStringLiteral("\\\\NAS01\\営業資料")};
        outcome.resultLogPath = QStringLiteral("/srv/logs/velunor_202612191930.log");
        outcome.summaryLogPath = QStringLiteral("/srv/logs/velunor_202612191930_summary.log");
        RenderNextModal(folder, QStringLiteral("outcome-message-skipped-share"), ok);
        velunor::ShowOutcome(nullptr, outcome);
        outcome.skippedShares.clear();
        outcome.end = velunor::PassesEnd::FinishedBeforeStop;
        RenderNextModal(folder, QStringLiteral("outcome-message-stop-came-late"), ok);
        velunor::ShowOutcome(nullptr, outcome);
    }
    {
        // The mirror's one question before anything runs, and a mirror pass's final message.
        RenderNextModal(folder, QStringLiteral("ask-mirror"), ok);
        velunor::CVelunorApp::AskYesNo(nullptr, velunor::IDS_ASK_MIRROR);
        velunor::JobOutcome outcome;
        outcome.passes = 1;
        outcome.mirror = true;
        outcome.filesCopied = 12;
        outcome.filesSkipped = 15873;
        outcome.bytesCopied = 48ull * 1024 * 1024;
        outcome.totalFilesCopied = 12;
        outcome.totalBytesCopied = 48ull * 1024 * 1024;
        outcome.totalFilesRemoved = 37;
        outcome.totalFoldersRemoved = 4;
        outcome.resultLogPath = QStringLiteral("/srv/logs/velunor_202612192000.log");
        outcome.summaryLogPath = QStringLiteral("/srv/logs/velunor_202612192000_summary.log");
        RenderNextModal(folder, QStringLiteral("outcome-message-mirror"), ok);
        velunor::ShowOutcome(nullptr, outcome);
    }
    for (const bool differs : {false, true}) {
        velunor::VerifyRunResult result;
        result.totals = {.files = 15885, .folders = 1204, .differences = differs ? 3u : 0u, .excluded = 2,
                         .bytesRead = 55834574848ull, .stopped = false};
        result.logPath = "/srv/logs/velunor_202612192105_verify.log";
        const QString name = differs ? QStringLiteral("verify-result-differs") : QStringLiteral("verify-result");
        RenderNextModal(folder, name, ok);
        velunor::ShowVerifyResult(nullptr, result);
    }
    {
        velunor::CShare share;
        share.host = "NAS01";
        share.shareName = "Documents";
        share.remoteName = "\\\\NAS01\\Documents";
        share.userName = "admin";
        velunor::CQueryAccountDlg dialog(share, 1);
        ok &= Save(&dialog, folder, QStringLiteral("query-account-dialog"));
    }
    {
        velunor::CQueryHostAccountDlg dialog(QStringLiteral("NAS01"), QStringLiteral("admin"));
        ok &= Save(&dialog, folder, QStringLiteral("query-host-account-dialog"));
    }
    {
        velunor::CScheduleWaitDlg dialog;
        dialog.SetScheduledTime((std::time(nullptr) / 60 + 135) * 60);  // a whole minute, hours ahead
        ok &= Save(&dialog, folder, QStringLiteral("schedule-wait-dialog"), false);
        dialog.reject();
    }
    return ok ? 0 : 1;
}
