// The main dialog's initial state and enable rules.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimeEdit>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "dialogs/desktop_open.h"
#include "message_box_catcher.h"
#include "fakes/fake_services.h"
#include "platform/services.h"
#include "net/host_text.h"
#include "net/share_listing.h"
#include "res/strings.h"

using namespace velunor;
using velunor::test::MessageBoxCatcher;

namespace {

// QAbstractButton::click() toggles a check box or picks a radio button and emits clicked(), so the
// dialog's own handlers run as they do for a user. On a disabled button it does nothing, so a test
// has to bring the dialog into a state where the control is enabled first.
void Click(CVelunorDlg& dlg, int id) { dlg.ControlAs<QAbstractButton>(id)->click(); }

// Sets the ticks from the first row down. The list must hold at least as many rows as there are
// values, since item() returns null past the end; rows beyond the last value keep their tick.
void SetShareTicks(CVelunorDlg& dlg, std::initializer_list<bool> ticks) {
    auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
    int row = 0;
    for (bool tick : ticks) list->item(row++)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
}

// Lists shares "a", "b", ... for the source side, as a finished listing does.
void ListSourceShares(CVelunorDlg& dlg, int count) {
    // Feeds the result straight into the dialog's completion handler with code 0, the success
    // case, so no network is involved. A count of 2 gives "a" and "b"; both arrive ticked, which
    // several tests rely on.
    QStringList names;
    for (int i = 0; i < count; ++i) names << QString(QChar('a' + i));
    dlg.OnShareListDone(0, kSourceSide, names);
}

// Stands in for the desktop's opener.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // URLs in the order they were handed over, so a test can check both the path and that it was
    // opened just once.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by its name at run time, so the name must match the "open"
    // passed to setUrlHandler, and the class needs Q_OBJECT.
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

// Checks the dialog through its control ids. Each test builds its own CVelunorDlg and calls the
// dialog's handlers directly or works its controls, without showing the window. The clock, the
// browse provider factory, the desktop opener and the URL handlers are shared by the whole
// process, so a test that replaces one of the last three for its own needs, or the clock, has to
// put it back for the tests after it.
class MainDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test, so both settings are in place before a dialog
    // is constructed.
    void initTestCase() {
        // A network with nothing to browse: no test sends anything beyond this machine.
        CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
        // No opener program: Qt's desktop services open paths, through the handlers tests register.
        SetDesktopOpener(QString());
    }

    void initialState() {
        CVelunorDlg dlg;
        // These depend on something a fresh dialog lacks: a listed share, a source host, a remote
        // destination or a ticked schedule. The id goes into the failure message because the loop
        // reports the same line for each control.
        for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL, IDC_SRC_LIST_BUTTON, IDC_DEST_HOST,
                       IDC_DEST_LIST_BUTTON, IDC_DEST_SHARE, IDC_DEST_USER, IDC_DEST_PASSWORD, IDC_PER_SHARE_FOLDER,
                       IDC_SCHEDULE_DATE, IDC_SCHEDULE_TIME, IDC_EXECUTE})
            QVERIFY2(!dlg.IsControlEnabled(id), qPrintable(QString::number(id)));
        for (int id : {IDC_SRC_HOST, IDC_SRC_USER, IDC_SRC_PASSWORD, IDC_DEST_LOCAL, IDC_DEST_REMOTE, IDC_DEST_FOLDER,
                       IDC_DEST_BROWSE, IDC_FORCE_FULL_COPY, IDC_REPEAT, IDC_PREVIEW, IDC_COPY_ACL, IDC_LOG_FOLDER,
                       IDC_LOG_BROWSE, IDC_LOG_OPEN, IDC_RECORD_COPIED, IDC_SCHEDULE})
            QVERIFY2(dlg.IsControlEnabled(id), qPrintable(QString::number(id)));
        QCOMPARE(dlg.DestKind(), Destination::Kind::LocalFolder);
        QVERIFY(dlg.IsChecked(IDC_DEST_LOCAL));
        // The box is ticked although it is disabled: its tick and its enabled state are separate
        // rules, tested further down.
        QVERIFY(dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        for (int id : {IDC_FORCE_FULL_COPY, IDC_REPEAT, IDC_PREVIEW, IDC_COPY_ACL, IDC_RECORD_COPIED, IDC_SCHEDULE})
            QVERIFY(!dlg.IsChecked(id));
        for (int id : {IDC_SRC_HOST, IDC_SRC_USER, IDC_SRC_PASSWORD, IDC_DEST_FOLDER, IDC_DEST_HOST, IDC_DEST_SHARE,
                       IDC_DEST_USER, IDC_DEST_PASSWORD})
            QVERIFY(dlg.ControlText(id).isEmpty());
        // The dialog shows the path with the platform's separators, so the expected value is
        // converted in the same way.
        QCOMPARE(dlg.ControlText(IDC_LOG_FOLDER), QDir::toNativeSeparators(QDir::tempPath()));
        QCOMPARE(dlg.ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->date(), QDate::currentDate().addDays(1));
        QCOMPARE(dlg.ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME)->time(), QTime(0, 0));
        QCOMPARE(dlg.ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME)->displayFormat(), QStringLiteral("HH:mm"));
        // Discovery runs from the start; no listing does.
        for (int id : {IDC_SRC_DISCOVERY_BUSY, IDC_DEST_DISCOVERY_BUSY})
            QVERIFY(!dlg.Control(id)->isHidden());
        // isHidden() tells whether a control was hidden explicitly. isVisible() would be no use
        // here, as it is false for children of a window that is not shown.
        for (int id : {IDC_SRC_LISTING_BUSY, IDC_DEST_LISTING_BUSY}) QVERIFY(dlg.Control(id)->isHidden());
        // A label whose picture could not be loaded holds a null pixmap and would just look empty,
        // so the icons are checked here.
        for (int id : {IDC_SRC_SERVER_ICON, IDC_SRC_SHARE_ICON, IDC_SRC_USERS_ICON, IDC_SRC_KEY_ICON,
                       IDC_DEST_SERVER_ICON, IDC_DEST_SHARE_ICON, IDC_DEST_USERS_ICON, IDC_DEST_KEY_ICON,
                       IDC_SRC_DISCOVERY_BUSY})
            QVERIFY(!dlg.ControlAs<QLabel>(id)->pixmap().isNull());
        QVERIFY(!dlg.windowIcon().isNull());
    }

    // One complete row per destination kind, then rows that each take away a single requirement.
    // The "remote" column picks the destination, and "enable" is the argument given to
    // UpdateExecuteButton.
    void executeButtonRule_data() {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("srcHost");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("srcUser");
        QTest::addColumn<QString>("destFolder");
        QTest::addColumn<QString>("destHost");
        QTest::addColumn<bool>("destShare");
        QTest::addColumn<QString>("destUser");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("expected");
        const QString h = "NAS01", u = "admin", f = "/srv/dst", d = "FS02";
        QTest::newRow("local complete") << false << h << true << u << f << "" << false << "" << true << true;
        // Same contents as the row above; only the caller's argument differs, so false overrides a
        // complete form.
        QTest::newRow("local, caller says no") << false << h << true << u << f << "" << false << "" << false << false;
        QTest::newRow("no source host") << false << "" << true << u << f << "" << false << "" << true << false;
        QTest::newRow("no share ticked") << false << h << false << u << f << "" << false << "" << true << false;
        QTest::newRow("no source user") << false << h << true << "" << f << "" << false << "" << true << false;
        // The remote fields are filled in here to show that they do not make up for a missing
        // folder when the destination is local.
        QTest::newRow("local without folder") << false << h << true << u << "" << d << true << u << true << false;
        QTest::newRow("remote complete") << true << h << true << u << "" << d << true << u << true << true;
        QTest::newRow("remote ignores folder") << true << h << true << u << f << d << true << u << true << true;
        QTest::newRow("remote without host") << true << h << true << u << f << "" << true << u << true << false;
        QTest::newRow("remote without share") << true << h << true << u << f << d << false << u << true << false;
        QTest::newRow("remote without user") << true << h << true << u << f << d << true << "" << true << false;
    }

    void executeButtonRule() {
        QFETCH(bool, remote);
        QFETCH(QString, srcHost);
        QFETCH(bool, ticked);
        QFETCH(QString, srcUser);
        QFETCH(QString, destFolder);
        QFETCH(QString, destHost);
        QFETCH(bool, destShare);
        QFETCH(QString, destUser);
        QFETCH(bool, enable);
        QFETCH(bool, expected);
        CVelunorDlg dlg;
        ListSourceShares(dlg, 2);
        // A finished listing ticks ordinary shares by itself, so the second one is unticked
        // explicitly; otherwise the "no share ticked" row would still have a ticked share.
        SetShareTicks(dlg, {ticked, false});
        dlg.SetControlText(IDC_SRC_HOST, srcHost);
        dlg.SetControlText(IDC_SRC_USER, srcUser);
        dlg.SetControlText(IDC_DEST_FOLDER, destFolder);
        Click(dlg, remote ? IDC_DEST_REMOTE : IDC_DEST_LOCAL);
        dlg.SetControlText(IDC_DEST_HOST, destHost);
        dlg.OnShareListDone(0, kDestSide, {"share"});
        // The destination combo does not preselect a listed share, so leaving the index alone is
        // what "no share" means.
        if (destShare) dlg.ControlAs<QComboBox>(IDC_DEST_SHARE)->setCurrentIndex(0);
        dlg.SetControlText(IDC_DEST_USER, destUser);
        dlg.SetControlText(IDC_DEST_PASSWORD, QString());  // an empty password never matters
        // The setters above need not trigger the rule themselves; this call evaluates it over the
        // final contents. The button is enabled only if the argument is true and the form is
        // complete.
        dlg.UpdateExecuteButton(enable);
        QCOMPARE(dlg.IsControlEnabled(IDC_EXECUTE), expected);
    }

    // Walks one dialog through the states in sequence, so each step depends on the one before. The
    // box can be changed only with exactly one ticked share and a remote destination; the tick
    // itself survives a change of destination, but a second ticked share sets it again.
    void perShareFolderFollowsOneTickedShareAndRemoteDestination() {
        CVelunorDlg dlg;
        ListSourceShares(dlg, 2);
        SetShareTicks(dlg, {true, false});
        QVERIFY(dlg.ExactlyOneShareTicked());
        QVERIFY(!dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));  // local destination
        Click(dlg, IDC_DEST_REMOTE);
        QVERIFY(dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
        QVERIFY(dlg.IsChecked(IDC_PER_SHARE_FOLDER));          // tick unchanged
        // Unticked while it is enabled, so that the later checks can tell a tick left alone from
        // one that is set again.
        Click(dlg, IDC_PER_SHARE_FOLDER);
        QVERIFY(!dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        Click(dlg, IDC_DEST_LOCAL);                            // one share, local: tick left as it is
        QVERIFY(!dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
        QVERIFY(!dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        Click(dlg, IDC_DEST_REMOTE);
        SetShareTicks(dlg, {true, true});                      // a second share ticks it again
        QVERIFY(dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        // With two shares ticked the box is locked in the ticked state, even though the
        // destination is remote.
        QVERIFY(!dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
    }

    // The select-all button disables the box even when the list holds a single share, whereas
    // ticking that one share by hand leaves it enabled for a remote destination.
    // ExactlyOneShareTicked() is true in both cases, so the count alone does not decide it.
    void selectAllOnASingleShareDisablesPerShareFolder() {
        CVelunorDlg dlg;
        Click(dlg, IDC_DEST_REMOTE);
        ListSourceShares(dlg, 1);
        Click(dlg, IDC_SELECT_ALL);
        QVERIFY(dlg.ExactlyOneShareTicked());
        QVERIFY(!dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
        Click(dlg, IDC_DESELECT_ALL);
        QVERIFY(!dlg.AnyShareTicked());
        // With no share left ticked the box is ticked, as in a fresh dialog.
        QVERIFY(dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        QVERIFY(!dlg.IsControlEnabled(IDC_EXECUTE));
    }

    void controlLockDisablesEveryInput() {
        CVelunorDlg dlg;
        // Shares are listed and the destination is made remote first; in a fresh dialog the share
        // list and the destination host are disabled anyway, and the lock would prove nothing for
        // them.
        ListSourceShares(dlg, 2);
        Click(dlg, IDC_DEST_REMOTE);
        dlg.SetControlsEnabled(false);
        for (int id : {IDC_SRC_HOST, IDC_SRC_LIST_BUTTON, IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL,
                       IDC_SRC_USER, IDC_SRC_PASSWORD, IDC_DEST_LOCAL, IDC_DEST_REMOTE, IDC_DEST_FOLDER,
                       IDC_DEST_BROWSE, IDC_DEST_HOST, IDC_DEST_LIST_BUTTON, IDC_DEST_SHARE, IDC_DEST_USER,
                       IDC_DEST_PASSWORD, IDC_PER_SHARE_FOLDER, IDC_FORCE_FULL_COPY, IDC_REPEAT, IDC_PREVIEW, IDC_COPY_ACL,
                       IDC_LOG_FOLDER, IDC_LOG_BROWSE, IDC_LOG_OPEN, IDC_RECORD_COPIED, IDC_SCHEDULE,
                       IDC_SCHEDULE_DATE, IDC_SCHEDULE_TIME, IDC_EXECUTE})
            QVERIFY2(!dlg.IsControlEnabled(id), qPrintable(QString::number(id)));
    }

    void controlRestoreFollowsContents_data() {
        QTest::addColumn<bool>("forceFull");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("schedule");
        QTest::addColumn<bool>("repeatEnabled");
        QTest::addColumn<bool>("pickersEnabled");
        QTest::newRow("plain") << false << false << false << true << false;
        QTest::newRow("forced full copy") << true << false << false << false << false;
        QTest::newRow("preview") << false << true << false << false << false;
        QTest::newRow("scheduled") << false << false << true << true << true;
    }

    // Locks and unlocks the dialog, then checks that unlocking works the states out from the
    // contents instead of enabling everything.
    void controlRestoreFollowsContents() {
        QFETCH(bool, forceFull);
        QFETCH(bool, preview);
        QFETCH(bool, schedule);
        QFETCH(bool, repeatEnabled);
        QFETCH(bool, pickersEnabled);
        CVelunorDlg dlg;
        // Repeat starts ticked in every row, so the rows with a forced full copy or a preview show
        // that it ends up cleared as well as disabled, while the other two keep it.
        dlg.SetChecked(IDC_REPEAT, true);
        dlg.SetChecked(IDC_FORCE_FULL_COPY, forceFull);
        dlg.SetChecked(IDC_PREVIEW, preview);
        dlg.SetChecked(IDC_SCHEDULE, schedule);
        dlg.SetControlsEnabled(false);
        dlg.SetControlsEnabled(true);
        QCOMPARE(dlg.IsControlEnabled(IDC_REPEAT), repeatEnabled);
        QCOMPARE(dlg.IsChecked(IDC_REPEAT), repeatEnabled);
        QCOMPARE(dlg.IsChecked(IDC_PREVIEW), preview);
        QCOMPARE(dlg.IsControlEnabled(IDC_SCHEDULE_DATE), pickersEnabled);
        QCOMPARE(dlg.IsControlEnabled(IDC_SCHEDULE_TIME), pickersEnabled);
        // Local destination, empty lists: those stay as their contents say.
        QVERIFY(dlg.IsControlEnabled(IDC_DEST_FOLDER));
        // The remote host stays disabled for a local destination, the share list because it is
        // empty, and the list button because no source host is typed.
        QVERIFY(!dlg.IsControlEnabled(IDC_DEST_HOST));
        QVERIFY(!dlg.IsControlEnabled(IDC_SRC_SHARES));
        QVERIFY(!dlg.IsControlEnabled(IDC_SRC_LIST_BUTTON));
    }

    // A forced full copy would never end repeating; a preview would find the same again.
    void aForcedFullCopyOrAPreviewLocksRepeat_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("other");
        // Each box takes both roles once, so the lock is tested in either order of ticking and
        // unticking.
        QTest::newRow("forced full copy") << int(IDC_FORCE_FULL_COPY) << int(IDC_PREVIEW);
        QTest::newRow("preview") << int(IDC_PREVIEW) << int(IDC_FORCE_FULL_COPY);
    }

    // Four clicks: box on, other on, box off, other off. Repeat must stay locked through the first
    // three and be released by the last.
    void aForcedFullCopyOrAPreviewLocksRepeat() {
        QFETCH(int, box);
        QFETCH(int, other);
        CVelunorDlg dlg;
        dlg.SetChecked(IDC_REPEAT, true);
        Click(dlg, box);
        QVERIFY(!dlg.IsChecked(IDC_REPEAT));
        QVERIFY(!dlg.IsControlEnabled(IDC_REPEAT));
        // Either box keeps it locked while the other is still ticked.
        Click(dlg, other);
        // This second click unticks the box, leaving only the other one to hold the lock.
        Click(dlg, box);
        QVERIFY(!dlg.IsControlEnabled(IDC_REPEAT));
        Click(dlg, other);
        QVERIFY(dlg.IsControlEnabled(IDC_REPEAT));
        // Unlocking does not bring back the tick that the lock cleared; the user has to set it
        // again.
        QVERIFY(!dlg.IsChecked(IDC_REPEAT));
    }

    void typingASourceHostEmptiesTheShareList() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_USER, "admin");
        dlg.SetControlText(IDC_DEST_FOLDER, "/srv/dst");
        dlg.SetControlText(IDC_SRC_HOST, "NAS0");
        // The listing ticks both shares, which completes the local job without a call to
        // SetShareTicks.
        ListSourceShares(dlg, 2);
        QVERIFY(dlg.IsControlEnabled(IDC_EXECUTE));
        // Real key events are used because the rule concerns typing, and a text set from code does
        // not emit the line edit's textEdited signal. "NAS0" becomes "NAS01", so the listed shares
        // no longer belong to the host shown.
        QTest::keyClicks(dlg.ControlAs<QComboBox>(IDC_SRC_HOST)->lineEdit(), "1");
        QCOMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 0);
        for (int id : {IDC_SRC_SHARES, IDC_SELECT_ALL, IDC_DESELECT_ALL, IDC_EXECUTE}) QVERIFY(!dlg.IsControlEnabled(id));
        // The host text is still not empty, so a new listing can be started at once.
        QVERIFY(dlg.IsControlEnabled(IDC_SRC_LIST_BUTTON));
    }

    // Of the three names only "Projects" arrives ticked. That leaves exactly one ticked share,
    // which is why the per-share folder box becomes available once the destination is remote.
    void listedSharesAreTickedExceptBuiltInOnes() {
        CVelunorDlg dlg;
        dlg.OnShareListDone(0, kSourceSide, {"Projects", "tarvo manual", "USB1"});
        auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
        QCOMPARE(list->count(), 3);
        for (int row = 0; row < list->count(); ++row)
            QCOMPARE(list->item(row)->checkState() == Qt::Checked, list->item(row)->text() == "Projects");
        QVERIFY(dlg.IsChecked(IDC_PER_SHARE_FOLDER));
        QVERIFY(!dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));  // local destination
        Click(dlg, IDC_DEST_REMOTE);
        QVERIFY(dlg.IsControlEnabled(IDC_PER_SHARE_FOLDER));
    }

    void listButtonChecksTheTypedHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("listed");
        QTest::newRow("reserved word") << "NT AUTHORITY" << false;
        QTest::newRow("dotted address") << "192.168.1.10" << true;
        QTest::newRow("IPv6 address") << "::1" << true;
        QTest::newRow("IPv6 address with zone") << "fe80::1%eth0" << true;
        QTest::newRow("bracketed IPv6 address") << "[2001:db8::5]" << true;
        // Texts the host rules let pass but no share path can carry: refused at once,
        // not after a credential prompt.
        QTest::newRow("user in front of a host") << "user@NAS01" << false;
        QTest::newRow("colons that make no address") << "a:b:c" << false;
        QTest::newRow("option after a host") << "NAS01;x=1" << false;
    }

    // An accepted host starts a listing and shows the busy sign; a refused one shows a message box
    // and starts nothing.
    void listButtonChecksTheTypedHost() {
        QFETCH(QString, host);
        QFETCH(bool, listed);
        // The listing that starts goes to a stand-in network, not to that address.
        platform::FakeNetworkClient network;
        // The fake host is registered under the name ListingHostName makes from the typed text, so
        // that the listing looks it up under the same name. The network is declared before the
        // dialog and therefore outlives it.
        network.AddHost(ListingHostName(host.toStdString()), {{"share"}}, "u", "p");
        platform::ScopedServices services({nullptr, &network, nullptr, nullptr});
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, host);
        // The catcher has to exist before the click handler runs, because a modal box would
        // otherwise wait for an answer that never comes.
        MessageBoxCatcher catcher(QMessageBox::Ok);
        dlg.OnSourceListClicked();
        QCOMPARE(catcher.Seen().shown, !listed);
        if (!listed) QCOMPARE(catcher.Seen().text, QStringLiteral("無効なホスト文字列です。"));
        QCOMPARE(!dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), listed);
        // The button is disabled in both cases: while the listing runs, and after a refusal.
        QVERIFY(!dlg.IsControlEnabled(IDC_SRC_LIST_BUTTON));
    }

    void aPickedHostThatCannotNameAHostIsRefusedAtOnce() {
        platform::FakeNetworkClient network;
        platform::ScopedServices services({nullptr, &network, nullptr, nullptr});
        CVelunorDlg dlg;
        dlg.OnHostFound("user@NAS01");
        auto* combo = dlg.ControlAs<QComboBox>(IDC_DEST_HOST);
        // Setting the index from code does not emit activated(), the signal for a user's choice,
        // so the handler is called by hand below.
        combo->setCurrentIndex(0);
        MessageBoxCatcher catcher(QMessageBox::Ok);
        dlg.OnDestHostPicked();
        // The message may come only after the handler has returned, so the check keeps the event
        // loop running until it appears.
        QTRY_VERIFY(catcher.Seen().shown);
        QCOMPARE(catcher.Seen().text, QStringLiteral("無効なホスト文字列です。"));
        QVERIFY(dlg.Control(IDC_DEST_LISTING_BUSY)->isHidden());
    }

    void theShareListSortsIgnoringCase() {
        CVelunorDlg dlg;
        dlg.OnShareListDone(0, kSourceSide, {"beta", "Gamma", "alpha2", "Alpha", "delta", "_tools", "経理"});
        QStringList shown;
        const auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
        for (int row = 0; row < list->count(); ++row) shown << list->item(row)->text();
        // A plain comparison of character codes would put "Gamma" before "_tools" and "alpha2".
        // Here case is ignored, "Alpha" precedes the longer "alpha2", the underscore comes before
        // the letters and the Japanese name comes last.
        QCOMPARE(shown, (QStringList{"_tools", "Alpha", "alpha2", "beta", "delta", "Gamma", "経理"}));
        // The host combos sort the same way.
        for (const QString& name : shown) dlg.OnHostFound(name);
        auto* combo = dlg.ControlAs<QComboBox>(IDC_SRC_HOST);
        for (int row = 0; row < combo->count(); ++row) QCOMPARE(combo->itemText(row), shown[row]);
    }

    // The schedule defaults to the same time tomorrow, read in local time, whatever the
    // time of day and the zone (this program also runs under several TZ values).
    void scheduleDateDefaultsToTomorrowAtAnyHour_data() {
        QTest::addColumn<QTime>("now");
        // The hours include both ends of the day and the minute before and at 09:00, where a
        // mix-up of local time and UTC would shift the date in a zone nine hours ahead.
        for (const QTime& time : {QTime(0, 0), QTime(0, 30), QTime(8, 59), QTime(9, 0), QTime(12, 0), QTime(15, 30),
                                  QTime(23, 59)})
            QTest::newRow(qPrintable(time.toString("HH:mm"))) << time;
    }

    void scheduleDateDefaultsToTomorrowAtAnyHour() {
        QFETCH(QTime, now);
        const QDate today(2026, 12, 16);
        // The dialog takes its default date from this clock during construction.
        CVelunorDlg::SetClock([&] { return QDateTime(today, now); });
        CVelunorDlg dlg;
        // The clock is static and the lambda above refers to this function's locals, so it must be
        // replaced before they go out of scope.
        CVelunorDlg::SetClock([] { return QDateTime::currentDateTime(); });
        const auto* date = dlg.ControlAs<QDateEdit>(IDC_SCHEDULE_DATE);
        QCOMPARE(date->date(), today.addDays(1));
        QCOMPARE(date->text(), QStringLiteral("2026/12/17"));
        // With the default time 00:00 the start lies ahead, never behind.
        const qint64 start = dlg.BuildScheduledTime();
        QCOMPARE(start, QDateTime(today.addDays(1), QTime(0, 0)).toSecsSinceEpoch());
        // At 23:59 the start is only a minute away, the closest case in the table; a default of
        // today at 00:00 would already be past.
        QVERIFY(start > QDateTime(today, now).toSecsSinceEpoch());
    }

    void scheduledTimeIsReadAsLocalTime_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        // A winter and a summer date give different offsets in zones with daylight saving time,
        // and 23:59 on the last day of a month falls in the next month in UTC for zones west of
        // Greenwich.
        QTest::newRow("winter midnight") << QDate(2026, 12, 17) << QTime(0, 0);
        QTest::newRow("summer morning") << QDate(2026, 7, 1) << QTime(8, 45);
        QTest::newRow("late evening") << QDate(2027, 1, 31) << QTime(23, 59);
    }

    void scheduledTimeIsReadAsLocalTime() {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        CVelunorDlg dlg;
        dlg.ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->setDate(date);
        dlg.ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME)->setTime(time);
        // A QDateTime built from a date and a time alone is in local time, which is how the two
        // pickers are meant to be read.
        QCOMPARE(dlg.BuildScheduledTime(), QDateTime(date, time).toSecsSinceEpoch());
    }

    // 開く: the desktop's opener gets the log folder; without one the user is told.
    void openingTheLogFolder_data() {
        QTest::addColumn<bool>("openerExists");
        QTest::newRow("opener") << true;
        QTest::newRow("no opener") << false;
    }

    void openingTheLogFolder() {
        QFETCH(bool, openerExists);
        UrlRecorder opener;
        // The offscreen platform has no opener of its own; a registered handler stands in.
        if (openerExists) QDesktopServices::setUrlHandler("file", &opener, "open");
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_LOG_FOLDER, "/var/log/velunor logs");
        MessageBoxCatcher catcher(QMessageBox::Ok);
        Click(dlg, IDC_LOG_OPEN);
        // The handler is removed before the checks, since a failing check returns from the test at
        // once and would leave a registration pointing to a local object.
        QDesktopServices::unsetUrlHandler("file");
        if (openerExists) {
            QCOMPARE(opener.opened, (QList<QUrl>{QUrl::fromLocalFile("/var/log/velunor logs")}));
            QVERIFY(!catcher.Seen().shown);
        } else {
            // The message for a missing opener may arrive through the event loop, so it is waited
            // for.
            QTRY_VERIFY(catcher.Seen().shown);
            QCOMPARE(catcher.Seen().text, QString::fromStdString(LoadString(IDS_ERR_NO_OPENER)));
            QVERIFY(catcher.Seen().text.contains("xdg-utils"));
            QCOMPARE(catcher.Seen().icon, QMessageBox::Critical);
        }
    }

    // 開く with an opener program that starts but fails (xdg-open: 1 bad arguments, 2 no
    // such file, 3 no program for the path, 4 that program failed): the user is told,
    // whatever the status; only 0 is an opened folder.
    void anOpenerThatFailsIsReportedWhateverItsExitStatus_data() {
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<int>("textId");  // what the user is told: which of the causes it was
        QTest::newRow("opened") << 0 << false << 0;
        QTest::newRow("exit 3: no program for the type") << 3 << true << int(IDS_ERR_NO_PROGRAM_FOR_TYPE);
        QTest::newRow("exit 4: the program failed") << 4 << true << int(IDS_ERR_OPEN_PROGRAM_FAILED);
        // A shell reports 127 when it cannot find a command. These statuses share one general
        // text, which carries the number itself.
        for (int status : {1, 2, 127})
            QTest::newRow(qPrintable(QString("exit %1").arg(status))) << status << true << int(IDS_ERR_OPENER_FAILED);
    }

    // Writes a small shell script that records its first argument and exits with the wanted
    // status, makes it the opener, and compares what the callback, the message box and the
    // recorded argument say.
    void anOpenerThatFailsIsReportedWhateverItsExitStatus() {
        QFETCH(int, exitStatus);
        QFETCH(bool, reported);
        QFETCH(int, textId);
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder.
        const QString folder = QDir::temp().filePath(QStringLiteral("velunor-opener-%1").arg(QCoreApplication::applicationPid()));
        QDir().mkpath(folder);
        const QString opener = folder + "/opener";
        const QString seen = folder + "/seen";
        // Without this, a record left by an earlier run could pass for proof that the script was
        // started now.
        QFile::remove(seen);
        {
            // The inner block closes the file before the script is run: the text is then written
            // out completely, and Linux refuses to execute a file that is still open for writing.
            QFile script(opener);
            QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // arg() fills only the numbered places, so the shell's %s stays as it is. For status 3
            // the script writes its first argument to the "seen" file and ends with "exit 3".
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(seen).arg(exitStatus).toUtf8());
        }
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        SetDesktopOpener(opener);
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_LOG_FOLDER, "/var/log/velunor logs");
        MessageBoxCatcher catcher(QMessageBox::Ok);
        bool answered = false, opened = false;
        // Called directly instead of through the button, because the callback gives both the
        // outcome and the moment it is known. It writes to locals, so the test has to wait for it
        // before going on.
        OpenOnDesktop(&dlg, dlg.ControlText(IDC_LOG_FOLDER), [&](bool result) {
            answered = true;
            opened = result;
        });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        SetDesktopOpener(QString());
        QFile given(seen);
        QVERIFY(given.open(QIODevice::ReadOnly));
        // The folder name contains a space; finding it whole shows that the path was passed as one
        // argument and not split.
        QCOMPARE(QString::fromUtf8(given.readAll()), QStringLiteral("/var/log/velunor logs"));
        QCOMPARE(opened, !reported);
        QCOMPARE(catcher.Seen().shown, reported);
        if (reported) {
            QString expected = QString::fromStdString(LoadString(textId));
            // Only the general text has a place for the exit status; the texts for 3 and 4 name
            // the cause instead.
            if (textId == IDS_ERR_OPENER_FAILED) expected = expected.arg(exitStatus);
            QCOMPARE(catcher.Seen().text, expected);
            // Advice to install the opener belongs to the case where none exists; here one was
            // started and failed.
            QVERIFY(!catcher.Seen().text.contains(QStringLiteral("xdg-utils をインストール")));
            QCOMPARE(catcher.Seen().icon, QMessageBox::Critical);
        }
        QDir(folder).removeRecursively();
    }

    void listingErrorsAreReported_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("below");  // the host and the cause, where known
        QTest::newRow("bad net path") << 53 << QStringLiteral("ホストに接続できません。")
                                      << QStringLiteral("ホスト「FS02」から応答がありません。ホストが起動していてネットワークにつながっているか、途中のファイアウォールが SMB (ポート 445) を通すか確認してください。");
        QTest::newRow("connection refused") << 1225 << QStringLiteral("ホストに接続できません。")
                                            << QStringLiteral("ホスト「FS02」に接続を拒否されました。ホストは応答していますが、ファイル共有 (SMB、ポート 445) を受け付けていません。ファイル共有が有効か確認してください。");
        QTest::newRow("unknown server") << 2103 << QStringLiteral("ホストに接続できません。")
                                        << QStringLiteral("ホスト「FS02」の名前を解決できませんでした。ホスト名または IP アドレスを確認してください。");
        // This code gets a different headline from the three connection errors, and no further
        // explanation below it.
        QTest::newRow("access denied") << 5 << QStringLiteral("ホスト上の共有を取得できません。") << QString();
    }

    void listingErrorsAreReported() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QString, below);
        CVelunorDlg dlg;
        // No listing was started, so the busy sign is switched on by hand; otherwise the final
        // check would pass without OnShareListDone hiding anything.
        dlg.ShowControl(IDC_DEST_LISTING_BUSY, true);
        // The explanation names the host, taken from the side that failed, so "FS02" has to be in
        // the combo before the error arrives.
        dlg.SetControlText(IDC_DEST_HOST, "FS02");
        MessageBoxCatcher catcher(QMessageBox::Ok);
        dlg.OnShareListDone(code, kDestSide, {});
        QCOMPARE(catcher.Seen().text, text);
        QCOMPARE(catcher.Seen().informativeText, below);
        QCOMPARE(catcher.Seen().icon, QMessageBox::Critical);
        QVERIFY(dlg.Control(IDC_DEST_LISTING_BUSY)->isHidden());
    }

    void destinationShareAndUserCompleteARemoteJob() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, "NAS01");
        dlg.SetControlText(IDC_SRC_USER, "admin");
        ListSourceShares(dlg, 1);
        Click(dlg, IDC_DEST_REMOTE);
        dlg.SetControlText(IDC_DEST_HOST, "FS02");
        dlg.OnShareListDone(0, kDestSide, {"migration", "backup"});
        QVERIFY(dlg.ControlText(IDC_DEST_SHARE).isEmpty());  // nothing picked in advance
        QTest::keyClicks(dlg.ControlAs<QLineEdit>(IDC_DEST_USER), "u");
        // Everything but the destination share is filled in at this point, so the share alone
        // holds the button back.
        QVERIFY(!dlg.IsControlEnabled(IDC_EXECUTE));
        auto* share = dlg.ControlAs<QComboBox>(IDC_DEST_SHARE);
        share->setCurrentIndex(0);
        // Qt emits activated() only for a choice made by the user, not for setCurrentIndex(), so
        // the test emits it to let the dialog re-evaluate the button.
        emit share->activated(0);
        QVERIFY(dlg.IsControlEnabled(IDC_EXECUTE));
    }

    void discoveredHostsGoSortedIntoBothCombosWithoutChangingTheText() {
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, "typed");
        // The names arrive unsorted and in mixed case, and one call per host has to fill both
        // combos.
        for (const char* host : {"zeta", "Alpha", "mid"}) dlg.OnHostFound(host);
        for (int id : {IDC_SRC_HOST, IDC_DEST_HOST}) {
            auto* combo = dlg.ControlAs<QComboBox>(id);
            QCOMPARE(combo->count(), 3);
            QCOMPARE(combo->itemText(0), QStringLiteral("Alpha"));
            QCOMPARE(combo->itemText(2), QStringLiteral("zeta"));
        }
        // A QComboBox normally makes the first item added to an empty list current, which would
        // replace the typed text here and put "zeta" into the empty destination host.
        QCOMPARE(dlg.ControlText(IDC_SRC_HOST), QStringLiteral("typed"));
        QVERIFY(dlg.ControlText(IDC_DEST_HOST).isEmpty());
    }
};

// Creates the QApplication that widgets need before any dialog is built, then runs the private
// slots as tests. The moc include below is required because the Q_OBJECT classes are defined in a
// source file.
QTEST_MAIN(MainDialogTest)
#include "tst_main_dialog.moc"
