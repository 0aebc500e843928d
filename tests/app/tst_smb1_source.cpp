// The main dialog against an old NAS that speaks only SMB1 (NT1) on 127.0.0.2: without
// the source's SMB1 box the listing and Execute end with the message that names the
// box; with it the shares are listed and copied. Message boxes and prompts are
// answered by a ModalAnswerer as they open.
#include <QAbstractButton>
#include <QListWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "fixture/samba_fixture.h"
#include "modal_answerer.h"
#include "res/strings.h"

using namespace velunor;
using velunor::test::ModalAnswerer;
using velunor::test::PromptAnswer;
using velunor::test::SeenPrompt;

namespace {

namespace fs = std::filesystem;

constexpr int kListingTimeoutMs = 60000;

QString Msg(int id) { return QString::fromStdString(LoadString(id)); }

PromptAnswer NasAccount(const SeenPrompt&) { return {"nasuser", "naspass"}; }

}  // namespace

class Smb1SourceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SambaPair> servers;

    // Lists the source host with the box as given and waits for the listing's end.
    std::unique_ptr<CVelunorDlg> ListSource(bool smb1) {
        auto dlg = std::make_unique<CVelunorDlg>();
        dlg->SetChecked(IDC_SOURCE_SMB1, smb1);
        dlg->SetControlText(IDC_SRC_HOST, "127.0.0.2");
        dlg->OnSourceHostEdited();
        dlg->ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        (void)QTest::qWaitFor([&] { return dlg->Control(IDC_SRC_LISTING_BUSY)->isHidden(); }, kListingTimeoutMs);
        return dlg;
    }

    void FillJob(CVelunorDlg& dlg, const QString& dest, const QString& logs) {
        dlg.SetControlText(IDC_SRC_USER, "nasuser");
        dlg.SetControlText(IDC_SRC_PASSWORD, "naspass");
        dlg.SetControlText(IDC_DEST_FOLDER, dest);
        dlg.SetControlText(IDC_LOG_FOLDER, logs);
        dlg.UpdateExecuteButton(true);
    }

    QString NewFolder(const char* name) { return QString::fromStdString(servers->NewTempDir(name)); }

private slots:
    void initTestCase() {
        CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
        test::SambaPairOptions options;
        options.sourceSmb1Only = true;
        servers = test::SambaPair::Start(options);
        QVERIFY(servers);
        std::ofstream(servers->Source().SharePath("data") + "/古い.txt") << "old\n";
    }

    void cleanupTestCase() { servers.reset(); }

    void theBoxStartsOffAndFollowsTheControlLock() {
        CVelunorDlg dlg;
        QVERIFY(!dlg.IsChecked(IDC_SOURCE_SMB1));
        QVERIFY(dlg.IsControlEnabled(IDC_SOURCE_SMB1));
        dlg.SetChecked(IDC_SOURCE_SMB1, true);
        dlg.SetControlsEnabled(false);
        QVERIFY(!dlg.IsControlEnabled(IDC_SOURCE_SMB1));
        dlg.SetControlsEnabled(true);
        QVERIFY(dlg.IsControlEnabled(IDC_SOURCE_SMB1));
        QVERIFY(dlg.IsChecked(IDC_SOURCE_SMB1));
        // The share buttons leave it alone.
        dlg.OnShareListDone(0, kSourceSide, {QStringLiteral("a"), QStringLiteral("b")});
        for (int id : {IDC_SELECT_ALL, IDC_DESELECT_ALL}) {
            dlg.ControlAs<QAbstractButton>(id)->click();
            QVERIFY(dlg.IsChecked(IDC_SOURCE_SMB1));
        }
    }

    void withoutTheBoxTheListingNamesItAndAsksForNoAccount() {
        ModalAnswerer answerer;
        answerer.hostPrompt = NasAccount;
        auto dlg = ListSource(false);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.messages, QStringList{Msg(IDS_ERR_SMB1_ONLY)}, kListingTimeoutMs);
        QCOMPARE(answerer.icons.value(0), QMessageBox::Critical);
        QVERIFY(answerer.hostPrompts.isEmpty());
        QCOMPARE(dlg->ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 0);
    }

    void withTheBoxTheSharesAreListedAndCopied() {
        ModalAnswerer answerer;
        answerer.hostPrompt = NasAccount;
        auto dlg = ListSource(true);
        auto* list = dlg->ControlAs<QListWidget>(IDC_SRC_SHARES);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("data"));
        list->item(0)->setCheckState(Qt::Checked);
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        FillJob(*dlg, dest, logs);
        QVERIFY(dlg->IsControlEnabled(IDC_EXECUTE));
        dlg->ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        std::ifstream copied(dest.toStdString() + "/data/古い.txt");
        QCOMPARE(std::string(std::istreambuf_iterator<char>(copied), {}), std::string("old\n"));
    }

    // Shares listed with the box, which is then unticked before Execute.
    void withoutTheBoxExecuteEndsWithTheMessageInsteadOfAPrompt() {
        ModalAnswerer answerer;
        answerer.hostPrompt = NasAccount;
        auto dlg = ListSource(true);
        auto* list = dlg->ControlAs<QListWidget>(IDC_SRC_SHARES);
        QCOMPARE(list->count(), 1);
        list->item(0)->setCheckState(Qt::Checked);
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        FillJob(*dlg, dest, logs);
        dlg->SetChecked(IDC_SOURCE_SMB1, false);
        dlg->ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_SMB1_ONLY)});
        QVERIFY(answerer.sharePrompts.isEmpty());
        QVERIFY(fs::is_empty(dest.toStdString()));
        QVERIFY(dlg->IsControlEnabled(IDC_SRC_HOST));
    }
};

QTEST_MAIN(Smb1SourceTest)
#include "tst_smb1_source.moc"
