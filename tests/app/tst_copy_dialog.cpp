// The copy progress dialog's rules: asking before a stop, the modal result, the file count
// and the share display. The pass itself stands still here until it is told to stop, so
// the messages a run would post are posted by the test.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <memory>

#include "dialogs/copy_dlg.h"
#include "dialogs/progress_text.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "fakes/stand_in_run.h"
#include "platform/services.h"
#include "message_box_catcher.h"
#include "platform/messages.h"

using namespace velunor;
using velunor::test::MessageBoxCatcher;

namespace {

// A pass that is still running until it is told to stop, then reports the stop.
uint32_t RunUntilStopped(CopyJob& job) {
    job.stopEvent.Wait(platform::kWaitInfinite);
    job.window->post(platform::WM_COPY_FINISHED, 1, 1);
    return 0;
}

// A pass that keeps running whatever it is told, until the test lets it go.
struct HeldRun {
    platform::Event release{platform::Event::ResetMode::Manual};
    CCopyDlg::RunRoutine Routine() {
        return [this](CopyJob&) {
            release.Wait(platform::kWaitInfinite);
            return 0u;
        };
    }
};

void OpenWithShare(CCopyDlg& dlg) {
    CShare share;
    share.host = "NAS01";
    share.SetShareName("総務");
    dlg.Job().sources = {share};
    dlg.Job().destination = Destination::LocalFolder("/srv/migration");
    dlg.open();
}

}  // namespace

class CopyDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Several copies at once: the dialog names the one with the most bytes still to move
    // and says how many are in flight; one at a time, it says nothing of a count.
    void parallelCopiesShowTheLargestRemainderAndTheCountInFlight() {
        HeldRun run;
        platform::Event begun{platform::Event::ResetMode::Manual};
        platform::Event endSmall{platform::Event::ResetMode::Manual};
        CCopyDlg dlg(nullptr, [&](CopyJob& job) {
            auto big = job.progress.BeginFile("\\\\NAS01\\総務\\backup.vhdx", 300ULL << 20);
            auto small1 = job.progress.BeginFile("\\\\NAS01\\総務\\a.docx", 20000);
            auto small2 = job.progress.BeginFile("\\\\NAS01\\総務\\b.docx", 30000);
            big.MovedBytes()->store(1ULL << 20);
            begun.Set();
            endSmall.Wait(platform::kWaitInfinite);
            small1 = {};
            small2 = {};
            return run.Routine()(job);
        });
        OpenWithShare(dlg);
        QVERIFY(begun.Wait(10000));
        auto* file = dlg.ControlAs<QLabel>(1071);
        QTRY_COMPARE(file->toolTip(), QStringLiteral("\\\\NAS01\\総務\\backup.vhdx"));
        QTRY_VERIFY(!dlg.Control(1076)->isHidden());
        QCOMPARE(dlg.ControlText(1076), QStringLiteral("3 件を同時にコピー中"));
        endSmall.Set();
        // The large file alone: no count.
        QTRY_VERIFY(dlg.Control(1076)->isHidden());
        QCOMPARE(file->toolTip(), QStringLiteral("\\\\NAS01\\総務\\backup.vhdx"));
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 1);
        QTRY_VERIFY(!dlg.isVisible());
    }

    // A large file: the dialog shows it, the data moved, the time and the outcomes so far
    // while the run is still on its first file count.
    void progressShowsTheFileTheBytesAndTheOutcomesWhileTheRunGoesOn() {
        HeldRun run;
        const std::string longPath = "\\\\NAS01\\総務\\" + std::string(40, 'x') + "\\" + std::string(40, 'y') +
                                     "\\" + std::string(40, 'z') + "\\4GiB-image.iso";
        CCopyDlg dlg(nullptr, [&](CopyJob& job) {
            job.progress.EndFile(CopyDone);
            job.progress.EndFile(CopyDone);
            job.progress.EndFile(CopySkipped);
            job.progress.EndFile(CopyError);
            job.progress.EndFile(CopyCancelled);
            job.progress.BeginFile(longPath, 4ULL << 30);
            job.bytesCopied.store(3ULL << 30);
            return run.Routine()(job);
        });
        OpenWithShare(dlg);
        const QString path = QString::fromStdString(longPath);
        auto* file = dlg.ControlAs<QLabel>(1071);
        QTRY_COMPARE(file->toolTip(), path);
        // Elided in the middle: the share and the file name stay.
        QVERIFY(file->text() != path);
        QVERIFY(file->text().startsWith(QStringLiteral("\\\\NAS01\\")));
        QVERIFY(file->text().endsWith(QStringLiteral("4GiB-image.iso")));
        QVERIFY(file->fontMetrics().horizontalAdvance(file->text()) <= file->width());
        QTRY_COMPARE(dlg.ControlText(1072), QStringLiteral("3.0 GiB"));
        QCOMPARE(dlg.ControlText(1075), QStringLiteral("2 / 1 / 1"));
        QVERIFY(!dlg.ControlText(1073).isEmpty());
        QVERIFY(dlg.ControlText(1073).endsWith(QStringLiteral("/秒")));
        QVERIFY(dlg.ControlText(1074).contains(':'));
        QVERIFY(dlg.Control(1070)->isHidden());  // the first pass says nothing of passes
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 1);
        QTRY_VERIFY(!dlg.isVisible());
    }

    // The run counts its sources beside the copy: until the count is done the dialog says
    // 計算中; then the bar shows the share of the bytes dealt with, and once the run has
    // gone on a little, a time left. Here the first of four 1000-byte files stalls
    // after 500 bytes.
    void totalsPercentageAndTimeLeftFollowTheCount() {
        platform::FakeFileSystem files;
        files.AddFolder("/dest");
        // Files of a MiB each, which the percentage weighs as much again as their bytes.
        for (int i = 0; i < 4; ++i)
            files.AddFile("\\\\NAS01\\総務\\f" + std::to_string(i) + ".bin", std::string(1 << 20, 'x'),
                          133000000000000000ULL);
        files.SetChunkBytes(1 << 19);
        files.StallCopies(true);
        platform::FakeNetworkClient network;
        network.AddHost("NAS01", {{"総務"}}, "u", "p");
        StandInRun run({&files, &network, nullptr, nullptr});
        QTemporaryDir logs;
        CCopyDlg dlg;
        dlg.Job().context = run.Context();
        CShare share;
        share.host = "NAS01";
        share.SetShareName("総務");
        share.userName = "u";
        share.password = "p";
        dlg.Job().sources = {share};
        dlg.Job().destination = Destination::LocalFolder("/dest");
        dlg.Job().parallelCopies = 1;
        dlg.Job().logFolder = logs.path().toStdString();
        dlg.open();
        auto* bar = dlg.ControlAs<QProgressBar>(1040);
        QCOMPARE(dlg.ControlText(1077), QStringLiteral("計算中"));
        QCOMPARE(dlg.ControlText(1078), QStringLiteral("計算中"));
        QCOMPARE(bar->maximum(), 0);  // busy, no share of a whole

        QTRY_COMPARE(dlg.ControlText(1077), QStringLiteral("4 / 4.0 MiB"));
        QTRY_COMPARE(bar->value(), 6);  // half a MiB of 4 MiB and 4 files of a MiB each
        // Each figure against its own total.
        QCOMPARE(dlg.ControlText(1039), QStringLiteral("0 / 4"));
        QCOMPARE(dlg.ControlText(1072), QStringLiteral("512.0 KiB (処理済み 512.0 KiB / 4.0 MiB)"));
        QCOMPARE(bar->maximum(), 100);
        QVERIFY(bar->isTextVisible());
        QTRY_VERIFY_WITH_TIMEOUT(dlg.ControlText(1078) != QStringLiteral("計算中"), 10000);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(:\\d\\d){1,2}$")).match(dlg.ControlText(1078)).hasMatch(),
                 qPrintable(dlg.ControlText(1078)));

        files.ReleaseStall();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 20000);
        QCOMPARE(bar->value(), 100);
        QCOMPARE(dlg.ControlText(1039), QStringLiteral("4 / 4"));
        QCOMPARE(dlg.ControlText(1078), QStringLiteral("0:00"));
    }

    void aRepeatedPassShowsItsNumber() {
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        dlg.SetPassNumber(3);
        OpenWithShare(dlg);
        QVERIFY(!dlg.Control(1070)->isHidden());
        QCOMPARE(dlg.ControlText(1070), QStringLiteral("3 回目の実行"));
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 0);
        QTRY_VERIFY(!dlg.isVisible());
    }

    // The first pass of a job that may repeat says so too; a job of one pass does not.
    void theFirstPassOfARepeatingJobShowsItsNumber_data() {
        QTest::addColumn<bool>("repeating");
        QTest::newRow("repeating") << true;
        QTest::newRow("once") << false;
    }
    void theFirstPassOfARepeatingJobShowsItsNumber() {
        QFETCH(bool, repeating);
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        dlg.SetPassNumber(1, repeating);
        OpenWithShare(dlg);
        QCOMPARE(!dlg.Control(1070)->isHidden(), repeating);
        if (repeating) QCOMPARE(dlg.ControlText(1070), QStringLiteral("1 回目の実行"));
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 0);
        QTRY_VERIFY(!dlg.isVisible());
    }

    void amountsAndDurationsAreWrittenForPeople_data() {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<QString>("amount");
        QTest::newRow("nothing") << 0ULL << QStringLiteral("0 バイト");
        QTest::newRow("bytes") << 1023ULL << QStringLiteral("1023 バイト");
        QTest::newRow("kibibytes") << 1536ULL << QStringLiteral("1.5 KiB");
        QTest::newRow("gibibytes") << (4ULL << 30) << QStringLiteral("4.0 GiB");
        QTest::newRow("beyond the largest unit") << (2048ULL << 40) << QStringLiteral("2048.0 TiB");
    }

    void amountsAndDurationsAreWrittenForPeople() {
        QFETCH(qulonglong, bytes);
        QFETCH(QString, amount);
        QCOMPARE(FormatBytes(bytes), amount);
        QCOMPARE(FormatRate(bytes), amount + QStringLiteral("/秒"));
    }

    void elapsedTime_data() {
        QTest::addColumn<qlonglong>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0LL << QStringLiteral("0:00");
        QTest::newRow("minutes") << 754LL << QStringLiteral("12:34");
        QTest::newRow("hours") << 3723LL << QStringLiteral("1:02:03");
        QTest::newRow("a weekend") << 180000LL << QStringLiteral("50:00:00");
    }

    void elapsedTime() {
        QFETCH(qlonglong, seconds);
        QFETCH(QString, shown);
        QCOMPARE(FormatElapsed(seconds), shown);
    }

    void answeringNoKeepsTheRunGoing() {
        CCopyDlg dlg(nullptr, RunUntilStopped);
        OpenWithShare(dlg);
        MessageBoxCatcher catcher(QMessageBox::No);
        dlg.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(catcher.Seen().shown);
        QCOMPARE(catcher.Seen().text, QStringLiteral("コピー処理を中止しますか?"));
        QCOMPARE(catcher.Seen().icon, QMessageBox::Question);
        QVERIFY(dlg.IsControlEnabled(2));
        QCOMPARE(dlg.Job().cancelRequested.load(), 0);
        QTest::qWait(50);
        QVERIFY(dlg.isVisible());
    }

    void answeringYesStopsOnceAndEndsWithCancelWhenTheRunReportsIt() {
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        {
            MessageBoxCatcher catcher(QMessageBox::Yes);
            dlg.ControlAs<QAbstractButton>(2)->click();
            QTRY_VERIFY(catcher.Seen().shown);
        }
        QVERIFY(!dlg.IsControlEnabled(2));
        QCOMPARE(dlg.Job().cancelRequested.load(), 1);
        // Escape no longer asks: the stop has been requested.
        MessageBoxCatcher second(QMessageBox::Yes);
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QTest::qWait(50);
        QVERIFY(!second.Seen().shown);
        QVERIFY(dlg.isVisible());  // the dialog waits for the run's end
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 1, 1);
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // The run ends while "コピー処理を中止しますか?" is still open: the question closes by
    // itself, the pass's own result stands, and the stop is known to have come too late.
    void aQuestionTheRunsEndOvertakesClosesAndThePassStandsFinished() {
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        // The question runs its own loop: the test acts from a timer inside it.
        bool stopConfirmedWhileAsked = true, finished = false;
        QTimer step;
        step.setInterval(10);
        QObject::connect(&step, &QTimer::timeout, [&] {
            auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (question == nullptr || finished) return;
            stopConfirmedWhileAsked = dlg.StopConfirmed();
            run.release.Set();
            dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 1);
            finished = true;
        });
        step.start();
        dlg.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(finished);
        QTRY_VERIFY(!dlg.isVisible());
        step.stop();
        QVERIFY(QApplication::activeModalWidget() == nullptr);  // nothing left to answer
        QVERIFY(!stopConfirmedWhileAsked);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.StopConfirmed());
        QVERIFY(dlg.StopCameLate());
    }

    // はい arrives, but the run was already past its last share: it reports no stop, so
    // the stop is no stop of this pass.
    void aYesTheRunNoLongerHeardIsNoStopOfThePass() {
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        {
            MessageBoxCatcher catcher(QMessageBox::Yes);
            dlg.ControlAs<QAbstractButton>(2)->click();
            QTRY_VERIFY(catcher.Seen().shown);
        }
        QVERIFY(dlg.StopConfirmed());
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, 0, 1);
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.StopConfirmed());
        QVERIFY(dlg.StopCameLate());
    }

    void answeringNoIsNoStop() {
        CCopyDlg dlg(nullptr, RunUntilStopped);
        OpenWithShare(dlg);
        MessageBoxCatcher catcher(QMessageBox::No);
        dlg.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(catcher.Seen().shown);
        QVERIFY(!dlg.StopConfirmed());
        MessageBoxCatcher yes(QMessageBox::Yes);
        dlg.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(!dlg.isVisible());
        QVERIFY(dlg.StopConfirmed());
    }

    // A run stuck in a call that never returns: the confirmed stop still ends the
    // dialog within seconds, as stopped, and leaves the run to its thread.
    void aStopTheRunNeverAnswersEndsTheDialogAsStopped() {
        HeldRun run;
        {
            CCopyDlg dlg(nullptr, run.Routine());
            OpenWithShare(dlg);
            MessageBoxCatcher catcher(QMessageBox::Yes);
            dlg.ControlAs<QAbstractButton>(2)->click();
            QTRY_VERIFY(catcher.Seen().shown);
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
            QCOMPARE(dlg.result(), int(QDialog::Rejected));
            QCOMPARE(dlg.Job().runResult, RunResult::Stopped);
        }
        run.release.Set();
        QTest::qWait(100);
    }

    void theRunReportingItsStopEndsTheDialogWithCancel() {
        CCopyDlg dlg(nullptr, RunUntilStopped);
        OpenWithShare(dlg);
        MessageBoxCatcher catcher(QMessageBox::Yes);
        dlg.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void okOnlyWhenNotCancelledAndDifferencesFound_data() {
        QTest::addColumn<int>("cancelled");
        QTest::addColumn<int>("differences");
        QTest::addColumn<int>("result");
        QTest::newRow("differences") << 0 << 1 << int(QDialog::Accepted);
        QTest::newRow("nothing to copy") << 0 << 0 << int(QDialog::Rejected);
        QTest::newRow("stopped after copying") << 1 << 1 << int(QDialog::Rejected);
        QTest::newRow("stopped before copying") << 1 << 0 << int(QDialog::Rejected);
    }

    void okOnlyWhenNotCancelledAndDifferencesFound() {
        QFETCH(int, cancelled);
        QFETCH(int, differences);
        QFETCH(int, result);
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        run.release.Set();
        dlg.MessageWindow().post(platform::WM_COPY_FINISHED, cancelled, differences);
        QTRY_VERIFY(!dlg.isVisible());
        QCOMPARE(dlg.result(), result);
    }

    void theCounterFollowsFileDoneMessages() {
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        QCOMPARE(dlg.ControlText(1039), QStringLiteral("0"));
        QVERIFY(!dlg.Control(1039)->isHidden());
        for (int i = 0; i < 7; ++i) dlg.MessageWindow().post(platform::WM_COPY_FILE_DONE, 0, 0);
        QTRY_COMPARE(dlg.ProcessedFiles(), uint64_t(7));
        // Shown by the once-a-second refresh.
        QTRY_COMPARE_WITH_TIMEOUT(dlg.ControlText(1039), QStringLiteral("7"), 3000);
        run.release.Set();
    }

    // The destination shown is the folder the share goes into.
    void aShareBeginningShowsSourceAndDestination_data() {
        QTest::addColumn<QString>("destHost");  // empty: the local folder destPlace
        QTest::addColumn<QString>("destPlace");  // the folder, or the share's name
        QTest::addColumn<int>("perShareFolder");
        QTest::addColumn<QString>("shown");
        QTest::newRow("local folder") << QString() << "/srv/migration" << 1 << "/srv/migration/総務";
        QTest::newRow("local folder with a slash") << QString() << "/srv/migration/" << 1 << "/srv/migration/総務";
        QTest::newRow("share") << "127.0.0.3" << "移行先" << 1 << "\\\\127.0.0.3\\移行先\\総務";
        QTest::newRow("share root") << "127.0.0.3" << "移行先" << 0 << "\\\\127.0.0.3\\移行先";
    }
    void aShareBeginningShowsSourceAndDestination() {
        QFETCH(QString, destHost);
        QFETCH(QString, destPlace);
        QFETCH(int, perShareFolder);
        QFETCH(QString, shown);
        HeldRun run;
        CCopyDlg dlg(nullptr, run.Routine());
        OpenWithShare(dlg);
        if (destHost.isEmpty()) {
            dlg.Job().destination = Destination::LocalFolder(destPlace.toStdString());
        } else {
            CShare dest;
            dest.host = destHost.toStdString();
            dest.shareName = destPlace.toStdString();
            dlg.Job().destination = Destination::OnShare(dest);
        }
        dlg.Job().perShareFolder = perShareFolder != 0;
        QVERIFY(dlg.Control(1036)->isHidden());
        QVERIFY(dlg.Control(1038)->isHidden());
        dlg.MessageWindow().post(platform::WM_COPY_SHARE_BEGIN, 0, 0);
        QTRY_VERIFY(!dlg.Control(1036)->isHidden());
        QCOMPARE(dlg.ControlText(1036), QStringLiteral("\\\\NAS01\\総務"));
        QCOMPARE(dlg.ControlText(1038), shown);
        QVERIFY(!dlg.Control(1038)->isHidden());
        run.release.Set();
    }

    void closingWhileTheRunGoesOnLeavesNoThreadBehind() {
        // The destructor stops the run and waits for it.
        std::atomic<bool> ended{false};
        auto dlg = std::make_unique<CCopyDlg>(nullptr, [&ended](CopyJob& job) {
            job.stopEvent.Wait(platform::kWaitInfinite);
            ended = true;
            return 0u;
        });
        OpenWithShare(*dlg);
        QTest::qWait(20);
        QVERIFY(!ended);
        dlg.reset();
        QVERIFY(ended);
    }
};

QTEST_MAIN(CopyDialogTest)
#include "tst_copy_dialog.moc"
