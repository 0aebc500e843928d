// Listing the shares of a host typed as an IPv6 address, against a real server on [::1].
// The program runs in a network namespace of its own, so its [::1] is its own: nothing else
// listens there and no traffic leaves the namespace.
#include <sched.h>

#include <QAbstractButton>
#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "fixture/samba_fixture.h"
#include "modal_answerer.h"
#include "platform/smb_session.h"
#include "res/strings.h"

using namespace velunor;
using velunor::test::ModalAnswerer;
using velunor::test::PromptAnswer;
using velunor::test::SeenPrompt;

namespace {

// Only a listing that never finishes waits this long; the polling returns as soon as the condition
// holds.
constexpr int kListingTimeoutMs = 60000;

// Keeps the row order of the list, so comparing the result checks the order of the shares as well
// as their names.
QStringList Listed(CVelunorDlg& dlg) {
    QStringList names;
    const auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
    for (int row = 0; row < list->count(); ++row) names << list->item(row)->text();
    return names;
}

}  // namespace

// One server serves all cases, while every case builds its own dialog and answerer.
class Ipv6ListingTest : public QObject {
    Q_OBJECT

    std::string stateRoot;
    std::unique_ptr<test::SambaServer> server;

    // Fills in the host and calls the edit handler directly before clicking. The wait relies on
    // click() having shown the busy control before it returns: were it still hidden, the check
    // would pass at once.
    void List(CVelunorDlg& dlg, const QString& host) {
        dlg.SetControlText(IDC_SRC_HOST, host);
        dlg.OnSourceHostEdited();
        dlg.ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
    }

private slots:
    void initTestCase() {
        // With no browse providers, the typed address is the dialog's only way to a host here. Set
        // before the first dialog is built.
        CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
        // mkdtemp writes the generated name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/velunor-ipv6-XXXXXX";
        QVERIFY(mkdtemp(pattern) != nullptr);
        stateRoot = pattern;
        // mkdtemp creates the directory with mode 0700; processes under other accounts must be
        // able to enter it too.
        std::filesystem::permissions(stateRoot, std::filesystem::perms(0755));
        test::SambaServerOptions options;
        options.address = "::1";
        options.netbiosName = "NAS6";
        options.users = {{"nasuser", "naspass"}};
        options.shares = {{"総務", "", ""}, {"public", "", ""}};
        // The prompt case depends on this setting: a server that listed its shares anonymously
        // would leave the account unasked.
        options.extraGlobalConfig = "restrict anonymous = 2\n";
        server = test::SambaServer::Start(options, stateRoot);
        QVERIFY(server);
    }

    // The server goes first, since its state lies under the directory being removed. The
    // error_code overload keeps a failed removal from throwing.
    void cleanupTestCase() {
        server.reset();
        std::error_code ec;
        std::filesystem::remove_all(stateRoot, ec);
    }

    // Qt calls this after every data row too, so "bracketed" has to prompt again although "plain"
    // has just given the account.
    void cleanup() {
        // Each case starts without the connections and sessions of the one before.
        for (const char* host : {"--1.ipv6-literal.net"}) {
            CShare ipc;
            ipc.host = host;
            ipc.shareName = "IPC$";
            // A UNC path cannot hold colons, so each becomes a dash: "::1" turns into
            // \\--1.ipv6-literal.net\IPC$.
            ipc.remoteName = std::string("\\\\") + host + "\\IPC$";
            ipc.Disconnect();
        }
        platform::SmbSession::Instance().PurgeIdleSessions();
    }

    // Three spellings of the same loopback address.
    void listsTheSharesOfAnIpv6Host_data() {
        QTest::addColumn<QString>("host");
        QTest::newRow("plain") << QStringLiteral("::1");
        QTest::newRow("bracketed") << QStringLiteral("[::1]");
        QTest::newRow("written out") << QStringLiteral("0:0:0:0:0:0:0:1");
    }

    void listsTheSharesOfAnIpv6Host() {
        QFETCH(QString, host);
        ModalAnswerer answerer;
        // The account once; a prompt that comes back means the account did not help.
        answerer.hostPrompt = [&answerer](const SeenPrompt&) {
            // The prompt being answered is already counted, so the first call sees 1 and gives the
            // account.
            return answerer.hostPrompts.size() == 1 ? PromptAnswer{"nasuser", "naspass"}
                                                    : PromptAnswer{{}, {}, false, true};
        };
        CVelunorDlg dlg;
        List(dlg, host);
        QVERIFY2(answerer.messages.isEmpty(), qPrintable(answerer.messages.join('|')));
        // The server refuses anonymous listings: one prompt, for the host as typed.
        QCOMPARE(answerer.hostPrompts.size(), 1);
        QCOMPARE(answerer.hostPrompts[0].target, host);
        // "public" comes first although the server was configured with "総務" first.
        QCOMPARE(Listed(dlg), (QStringList{"public", "総務"}));
    }

    void theTypedAccountListsWithoutAPrompt() {
        ModalAnswerer answerer;
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_USER, "nasuser");
        dlg.SetControlText(IDC_SRC_PASSWORD, "naspass");
        List(dlg, "::1");
        QVERIFY(answerer.hostPrompts.isEmpty());
        QVERIFY(answerer.messages.isEmpty());
        QCOMPARE(Listed(dlg), (QStringList{"public", "総務"}));
    }

    // The listed shares copy too: their paths reach libsmbclient in the same form.
    void aShareOfAnIpv6HostCopiesToALocalFolder() {
        // The source file is written straight into the share's directory, and the subfolder makes
        // the copy descend a level.
        const std::filesystem::path source = server->SharePath("総務");
        std::filesystem::create_directories(source / "sub");
        { std::ofstream(source / "sub" / "報告.txt") << "report\n"; }
        const std::string dest = stateRoot + "/dest", logs = stateRoot + "/logs";
        std::filesystem::create_directories(dest);
        std::filesystem::create_directories(logs);
        ModalAnswerer answerer;
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_USER, "nasuser");
        dlg.SetControlText(IDC_SRC_PASSWORD, "naspass");
        List(dlg, "::1");
        auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setCheckState(list->item(row)->text() == "総務" ? Qt::Checked : Qt::Unchecked);
        dlg.SetControlText(IDC_DEST_FOLDER, QString::fromStdString(dest));
        dlg.SetControlText(IDC_LOG_FOLDER, QString::fromStdString(logs));
        dlg.UpdateExecuteButton(true);
        // click() does nothing on a disabled button, so this check makes such a failure show here.
        QVERIFY(dlg.IsControlEnabled(IDC_EXECUTE));
        dlg.ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
        // Compares the whole list, so one extra message fails the case.
        QCOMPARE(answerer.messages, QStringList{QString::fromStdString(LoadString(IDS_COPY_COMPLETE))});
        QVERIFY(answerer.sharePrompts.isEmpty());
        // value(0) yields an empty string when no details were seen, which fails the check without
        // an out-of-range access.
        QVERIFY(answerer.details.value(0).contains(QString::fromStdString(LoadString(IDS_RUN_DONE))));
        // The copy keeps the share name as a folder: dest/総務/sub. If the file is missing, text
        // stays empty and the comparison fails.
        std::ifstream copied(dest + "/総務/sub/報告.txt");
        std::string text;
        std::getline(copied, text);
        QCOMPARE(QString::fromStdString(text), QStringLiteral("report"));
    }
};

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread of the program lives in the namespace.
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare(CLONE_NEWNET) (needs root)");
        return 1;
    }
    // A new network namespace starts with its loopback down, and ::1 is unreachable until it is
    // up.
    if (test::RunCommand({"/usr/sbin/ip", "link", "set", "lo", "up"}, {}).exitCode != 0) {
        std::fprintf(stderr, "cannot bring up the namespace's loopback\n");
        return 1;
    }
    QApplication app(argc, argv);
    Ipv6ListingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ipv6_listing.moc"
