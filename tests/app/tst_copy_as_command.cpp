// The main dialog's 「コマンドとしてコピー」 button: the job as entered, as a velunor-cli line
// on the clipboard, without passwords and without the schedule.
#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "dialogs/desktop_open.h"
#include "message_box_catcher.h"
#include "res/strings.h"

using namespace velunor;
using velunor::test::MessageBoxCatcher;

namespace {

// Fills in the main dialog through its control ids, presses the button and compares the whole
// clipboard text with the expected line, so a changed option order or quoting shows up too. Each
// test builds its own dialog and hands it the share lists through OnShareListDone, as a finished
// listing would. UpdateExecuteButton(true) follows the last entry and must come before the click
// on the copy button. The clipboard is shared by all tests, so init() resets it before each one.
void Click(CVelunorDlg& dlg, int id) { dlg.ControlAs<QAbstractButton>(id)->click(); }

// The share Projects of NAS01 to /srv/migration, with one more box filled in.
void EnterLocalJob(CVelunorDlg& dlg, int box, const QString& text) {
    dlg.SetControlText(IDC_SRC_HOST, "NAS01");
    dlg.SetControlText(IDC_SRC_USER, "admin");
    // Projects is not ticked by the test, yet it appears in the expected commands: it comes ticked
    // from the listing.
    dlg.OnShareListDone(0, kSourceSide, {"Projects"});
    dlg.SetControlText(IDC_DEST_FOLDER, "/srv/migration");
    // Set after the other fields, so a caller may also name one of those and replace its text.
    dlg.SetControlText(box, text);
    // A click on a disabled button does nothing in Qt; without an enabled button the clipboard
    // would still hold "(before)".
    dlg.UpdateExecuteButton(true);
}

}  // namespace

// Qt Test runs the private slots as tests. initTestCase runs once, init before each test and each
// data row, and a slot ending in _data supplies the rows for the one it is named after.
class CopyAsCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
        SetDesktopOpener(QString());
    }

    // A known text, so that a test can tell "nothing was copied" from an old command left by the
    // test before.
    void init() { QGuiApplication::clipboard()->setText(QStringLiteral("(before)")); }

    void offeredOnlyForACompleteJob() {
        CVelunorDlg dlg;
        QVERIFY(!dlg.IsControlEnabled(IDC_COPY_AS_COMMAND));
        dlg.SetControlText(IDC_SRC_HOST, "NAS01");
        dlg.SetControlText(IDC_SRC_USER, "admin");
        dlg.OnShareListDone(0, kSourceSide, {"Projects"});
        QVERIFY(!dlg.IsControlEnabled(IDC_COPY_AS_COMMAND));  // no destination yet
        dlg.SetControlText(IDC_DEST_FOLDER, "/srv/migration");
        dlg.UpdateExecuteButton(true);
        QVERIFY(dlg.IsControlEnabled(IDC_COPY_AS_COMMAND));
        // The job is still complete; the button goes grey only because the controls are locked.
        dlg.SetControlsEnabled(false);  // while a job runs
        QVERIFY(!dlg.IsControlEnabled(IDC_COPY_AS_COMMAND));
    }

    void aLocalJobWithItsOptions() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, "NAS01");
        dlg.SetControlText(IDC_SRC_USER, "admin");
        // Entered so that the check for "s3cret" at the end has something it could find.
        dlg.SetControlText(IDC_SRC_PASSWORD, "s3cret-pass");
        // Built-in shares come unticked: they stay out of the command.
        dlg.OnShareListDone(0, kSourceSide, {"Projects", "経理部", "Tarvo Manual", "Bob's files"});
        dlg.SetControlText(IDC_DEST_FOLDER, "/srv/移行 先");
        dlg.SetControlText(IDC_LOG_FOLDER, "/var/log/velunor");
        // Clicked in another order than the options appear in the expected line, where
        // --record-copied-files comes before --repeat. The schedule leaves no trace there.
        Click(dlg, IDC_REPEAT);
        Click(dlg, IDC_RECORD_COPIED);
        Click(dlg, IDC_SCHEDULE);
        dlg.UpdateExecuteButton(true);
        Click(dlg, IDC_COPY_AS_COMMAND);
        const QString command = QGuiApplication::clipboard()->text();
        // Shell quoting: inside single quotes, Bob's becomes 'Bob'\''s, which closes the quote,
        // adds an escaped one and opens it again. Names with blanks or Japanese characters are
        // quoted, plain ones are not. The shares do not keep the order of the listing: Bob's files
        // comes first.
        QCOMPARE(command, QStringLiteral("velunor-cli --source-host NAS01 --share 'Bob'\\''s files' --share Projects "
                                         "--share '経理部' --source-auth /path/to/source.auth --dest-dir '/srv/移行 先' "
                                         "--record-copied-files --repeat --log-folder /var/log/velunor --yes"));
        QVERIFY(!command.contains("s3cret"));
        QVERIFY(!command.contains("admin"));
    }

    // 強制フルコピー always finds differences: the dialog turns repetition off with it, and
    // so does the command, which velunor-cli would refuse with both.
    void aForcedFullCopyWithoutRepetition() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, "NAS01");
        dlg.SetControlText(IDC_SRC_USER, "admin");
        dlg.OnShareListDone(0, kSourceSide, {"Projects"});
        dlg.SetControlText(IDC_DEST_FOLDER, "/srv/migration");
        Click(dlg, IDC_REPEAT);
        // Clicked after repetition, so the test covers the case where an option already chosen has
        // to give way.
        Click(dlg, IDC_FORCE_FULL_COPY);
        dlg.UpdateExecuteButton(true);
        Click(dlg, IDC_COPY_AS_COMMAND);
        // No log folder was entered, so /tmp is the dialog's own default and part of what is
        // compared.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("velunor-cli --source-host NAS01 --share Projects --source-auth /path/to/source.auth "
                                "--dest-dir /srv/migration --force-full-copy --log-folder /tmp --yes"));
    }

    // The box holds megabytes: the command names them with M, as entered (velunor-cli
    // refuses what Execute would); blanks alone are no limit.
    void theBandwidthLimitInMegabytes_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("option");
        // Each option carries its own leading blank, so the empty option of the last row leaves no
        // double blank in the line. " 1.5 " also checks that blanks around the number are dropped.
        QTest::newRow("decimal") << QStringLiteral(" 1.5 ") << QStringLiteral(" --bwlimit 1.5M");
        QTest::newRow("whole") << QStringLiteral("20") << QStringLiteral(" --bwlimit 20M");
        QTest::newRow("blank") << QStringLiteral("  ") << QString();
    }

    void theBandwidthLimitInMegabytes() {
        QFETCH(QString, box);
        QFETCH(QString, option);
        CVelunorDlg dlg;
        EnterLocalJob(dlg, IDC_BANDWIDTH_LIMIT, box);
        Click(dlg, IDC_COPY_AS_COMMAND);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("velunor-cli --source-host NAS01 --share Projects --source-auth /path/to/source.auth "
                                "--dest-dir /srv/migration") +
                     option + QStringLiteral(" --log-folder /tmp --yes"));
    }

    // A box Execute would refuse is refused here too, with Execute's own message: no
    // command that velunor-cli would turn down reaches the clipboard.
    void aJobExecuteRefusesIsNotCopied_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The cast matches the column's type, int, which Qt Test requires of every value in a row.
        // The expected message is loaded from the string table, so the test does not depend on its
        // wording.
        QTest::newRow("rate") << int(IDC_BANDWIDTH_LIMIT) << QStringLiteral("fast")
                              << QString::fromStdString(LoadString(IDS_BAD_BANDWIDTH_LIMIT));
        QTest::newRow("pattern") << int(IDC_EXCLUDE_PATTERNS) << QStringLiteral("[abc")
                                 << QString::fromStdString(FormatString(IDS_ERR_PATTERN_UNCLOSED_CLASS, "[abc"));
    }

    void aJobExecuteRefusesIsNotCopied() {
        QFETCH(int, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        CVelunorDlg dlg;
        EnterLocalJob(dlg, box, text);
        // Must exist before the click: the message box opens inside it and blocks until it is
        // answered.
        MessageBoxCatcher catcher(QMessageBox::Ok);
        Click(dlg, IDC_COPY_AS_COMMAND);
        QVERIFY(catcher.Seen().shown);
        QCOMPARE(catcher.Seen().text, message);
        // The text from init() is still there, so the refused job did not touch the clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("(before)"));
    }

    void aRemoteJobOfOneShareIntoTheShareItself() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, "192.168.1.20");
        dlg.SetControlText(IDC_SRC_USER, "admin");
        dlg.OnShareListDone(0, kSourceSide, {"data"});
        Click(dlg, IDC_SOURCE_SMB1);
        Click(dlg, IDC_DEST_REMOTE);
        dlg.SetControlText(IDC_DEST_HOST, "FS02");
        dlg.OnShareListDone(0, kDestSide, {"backup"});
        auto* share = dlg.ControlAs<QComboBox>(IDC_DEST_SHARE);
        share->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the signal of a user's choice is sent by
        // hand.
        emit share->activated(0);
        dlg.SetControlText(IDC_DEST_USER, "fsadmin");
        dlg.SetControlText(IDC_DEST_PASSWORD, "dest-pass");
        dlg.SetControlText(IDC_LOG_FOLDER, "/tmp");
        dlg.UpdateExecuteButton(true);
        QVERIFY(dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
        // The other tests leave this box alone and expect no --no-share-folder; this one click
        // brings the option in.
        Click(dlg, IDC_PER_SHARE_FOLDER);
        Click(dlg, IDC_COPY_ACL);
        Click(dlg, IDC_PREVIEW);
        Click(dlg, IDC_COPY_AS_COMMAND);
        const QString command = QGuiApplication::clipboard()->text();
        QCOMPARE(command, QStringLiteral("velunor-cli --source-host 192.168.1.20 --share data --source-auth "
                                         "/path/to/source.auth --source-smb1 --dest-host FS02 --dest-share backup "
                                         "--dest-auth /path/to/dest.auth --no-share-folder --copy-acl --dry-run "
                                         "--log-folder /tmp --yes"));
        // The destination account is held to the same rule as the source's: the command points to
        // an auth file and shows neither user nor password.
        QVERIFY(!command.contains("dest-pass"));
        QVERIFY(!command.contains("fsadmin"));
    }
};

// Supplies main with an application object, which widgets and the clipboard need. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(CopyAsCommandTest)
#include "tst_copy_as_command.moc"
