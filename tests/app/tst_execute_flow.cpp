// The Execute command end to end, against the real test servers: NAS01 (127.0.0.2) as the
// source and FS02 (127.0.0.3) as the remote destination. Message boxes and prompts are
// answered by a ModalAnswerer as they open.
#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/main_controls.h"
#include "app/velunor_dlg.h"
#include "dialogs/progress_text.h"
#include "dialogs/copy_dlg.h"
#include "dialogs/desktop_open.h"
#include "dialogs/verify_run_dlg.h"
#include "engine/job/pass_loop.h"
#include "fixture/quiet_address.h"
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
constexpr int kRunTimeoutMs = 120000;
const char* const kSourceAddress = "127.0.0.2";
const char* const kDestAddress = "127.0.0.3";
constexpr int kBulkFiles = 1500;

QString Msg(int id) { return QString::fromStdString(LoadString(id)); }

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Answers the host prompts of the two servers with their accounts.
PromptAnswer HostAccount(const SeenPrompt& seen) {
    if (seen.target == kSourceAddress) return {"nasuser", "naspass"};
    if (seen.target == kDestAddress) return {"fsuser", "fspass"};
    return {{}, {}, false, true};
}

QStringList FilesIn(const QString& folder) {
    QStringList names;
    for (const auto& entry : fs::directory_iterator(folder.toStdString()))
        names << QString::fromStdString(entry.path().filename().string());
    names.sort();
    return names;
}

int CountInSummaries(const QString& logFolder, const QString& text) {
    int count = 0;
    for (const QString& name : FilesIn(logFolder)) {
        if (!name.endsWith("_summary.log")) continue;
        QFile file(QDir(logFolder).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        count += QString::fromUtf8(file.readAll()).count(text);
    }
    return count;
}

void TickOnly(CVelunorDlg& dlg, const QString& share) {
    auto* list = dlg.ControlAs<QListWidget>(IDC_SRC_SHARES);
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(list->item(row)->text() == share ? Qt::Checked : Qt::Unchecked);
}

// Stands in for the desktop's opener while it lives.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;
    UrlRecorder() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("file"); }

public slots:
    void open(const QUrl& url) { opened << url; }
};

}  // namespace

class ExecuteFlowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::SambaPair> servers;
    std::unique_ptr<test::QuietAddress> quiet;  // the host that cannot be reached

    QString NewFolder(const char* name) { return QString::fromStdString(servers->NewTempDir(name)); }

    // A main dialog with the source host's shares listed and "docs" and "photos" ticked,
    // the source account filled in and a local destination.
    std::unique_ptr<CVelunorDlg> PrepareJob(ModalAnswerer& answerer, const QString& destFolder,
                                            const QString& logFolder, const QString& sourcePassword = "naspass") {
        auto dlg = std::make_unique<CVelunorDlg>();
        answerer.hostPrompt = HostAccount;
        dlg->SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg->OnSourceHostEdited();
        dlg->ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        auto* list = dlg->ControlAs<QListWidget>(IDC_SRC_SHARES);
        // A listing that never ends leaves Execute disabled, which Execute() reports.
        (void)QTest::qWaitFor([&] { return dlg->Control(IDC_SRC_LISTING_BUSY)->isHidden(); }, kListingTimeoutMs);
        for (int row = 0; row < list->count(); ++row) {
            const QString name = list->item(row)->text();
            list->item(row)->setCheckState(name == "docs" || name == "photos" ? Qt::Checked : Qt::Unchecked);
        }
        dlg->SetControlText(IDC_SRC_USER, "nasuser");
        dlg->SetControlText(IDC_SRC_PASSWORD, sourcePassword);
        dlg->SetControlText(IDC_DEST_FOLDER, destFolder);
        dlg->SetControlText(IDC_LOG_FOLDER, logFolder);
        dlg->UpdateExecuteButton(true);
        return dlg;
    }

    void SelectRemoteDestination(CVelunorDlg& dlg, const QString& host, const QString& password,
                                 const QString& share = "backup") {
        dlg.ControlAs<QAbstractButton>(IDC_DEST_REMOTE)->click();
        dlg.SetControlText(IDC_DEST_HOST, host);
        dlg.OnDestHostEdited();
        dlg.ControlAs<QAbstractButton>(IDC_DEST_LIST_BUTTON)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_DEST_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        auto* shares = dlg.ControlAs<QComboBox>(IDC_DEST_SHARE);
        shares->setCurrentIndex(shares->findText(share));
        dlg.SetControlText(IDC_DEST_USER, "fsuser");
        dlg.SetControlText(IDC_DEST_PASSWORD, password);
        dlg.OnDestShareOrUserChanged();
    }

    void Execute(CVelunorDlg& dlg) {
        QVERIFY(dlg.IsControlEnabled(IDC_EXECUTE));
        dlg.ControlAs<QAbstractButton>(IDC_EXECUTE)->click();
        // Every way out gives the controls back.
        QVERIFY(dlg.IsControlEnabled(IDC_SRC_HOST));
    }

private slots:
    void initTestCase() {
        CVelunorDlg::SetBrowseProviderFactory([] { return std::vector<std::unique_ptr<BrowseProvider>>{}; });
        // No opener program: Qt's desktop services open paths, through the handlers tests register.
        SetDesktopOpener(QString());
        test::SambaPairOptions options;
        options.sourceShares = {{"docs", "", ""}, {"photos", "", ""}, {"extra", "", ""}, {"bulk", "", ""}};
        // backup and owners as an ordinary account sees them; adminned administered by it.
        options.destShares = {{"backup", "", ""}, {"owners", "", ""}, {"adminned", "", "admin users = fsuser"}};
        servers = test::SambaPair::Start(options);
        QVERIFY(servers);
        quiet = std::make_unique<test::QuietAddress>();
        QVERIFY(quiet->Held());
        const fs::path source = servers->Source().SharePath("docs");
        WriteFile(source / "報告書.txt", "report\n");
        WriteFile(source / "sub/notes.txt", "notes\n");
        WriteFile(fs::path(servers->Source().SharePath("photos")) / "photo 01.jpg", "not a photo\n");
        WriteFile(fs::path(servers->Source().SharePath("extra")) / "extra.txt", "extra\n");
        for (int i = 0; i < kBulkFiles; ++i)
            WriteFile(fs::path(servers->Source().SharePath("bulk")) / ("f" + std::to_string(i) + ".txt"), "x\n");
    }

    void cleanupTestCase() {
        servers.reset();
        quiet.reset();
    }

    void listTickTwoAndCopyToALocalFolder() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        auto* list = dlg->ControlAs<QListWidget>(IDC_SRC_SHARES);
        QStringList listed;
        for (int row = 0; row < list->count(); ++row) listed << list->item(row)->text();
        QCOMPARE(listed, (QStringList{"bulk", "docs", "extra", "photos"}));
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Information);
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
        QVERIFY(fs::exists(dest.toStdString() + "/docs/sub/notes.txt"));
        QVERIFY(fs::exists(dest.toStdString() + "/photos/photo 01.jpg"));
        const QStringList logFiles = FilesIn(logs);
        QCOMPARE(logFiles.size(), 2);
        QVERIFY(logFiles.filter("_summary.log").size() == 1);
        QVERIFY(answerer.sharePrompts.isEmpty());
        // Below the sentence: how the pass ended, its counts and data and its summary log.
        uint64_t bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dest.toStdString()))
            if (entry.is_regular_file()) bytes += entry.file_size();
        QCOMPARE(answerer.details.value(0).split('\n'),
                 (QStringList{Msg(IDS_LABEL_RESULT) + ": " + Msg(IDS_RUN_DONE),
                              Msg(IDS_COUNT_FILES_COPIED) + ": 3", Msg(IDS_BYTES_COPIED) + ": " + FormatBytes(bytes),
                              Msg(IDS_COUNT_FILES_SKIPPED) + ": 0",
                              Msg(IDS_COUNT_FILES_FAILED) + ": 0",
                              Msg(IDS_SUMMARY_LOG) + ": " + QDir(logs).filePath(logFiles.filter("_summary.log")[0])}));
    }

    // 共有一覧 again for the same host keeps the user's ticks (here docs and photos of four).
    void listingTheSameHostAgainKeepsTheTicks() {
        ModalAnswerer answerer;
        auto dlg = PrepareJob(answerer, NewFolder("local"), NewFolder("logs"));
        auto* list = dlg->ControlAs<QListWidget>(IDC_SRC_SHARES);
        const auto ticked = [list] {
            QStringList names;
            for (int row = 0; row < list->count(); ++row)
                if (list->item(row)->checkState() == Qt::Checked) names << list->item(row)->text();
            return names;
        };
        QCOMPARE(ticked(), (QStringList{"docs", "photos"}));
        dlg->ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg->Control(IDC_SRC_LISTING_BUSY)->isHidden() && list->count() == 4, kListingTimeoutMs);
        QCOMPARE(ticked(), (QStringList{"docs", "photos"}));
        // Another host typed in starts afresh: all its shares ticked.
        dlg->SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg->OnSourceHostEdited();
        dlg->ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg->Control(IDC_SRC_LISTING_BUSY)->isHidden() && list->count() == 4, kListingTimeoutMs);
        QCOMPARE(ticked(), (QStringList{"bulk", "docs", "extra", "photos"}));
    }

    void aRefusedSourceShareBringsThePromptAndItsAnswerIsUsed() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs, "wrong");
        answerer.sharePrompt = [](const SeenPrompt&) { return PromptAnswer{"nasuser", "naspass"}; };
        Execute(*dlg);
        // One prompt for the host: its answer is tried on the host's other share before
        // anyone is asked again.
        QCOMPARE(answerer.sharePrompts.size(), 1);
        QVERIFY(answerer.sharePrompts[0].skipShown);
        QCOMPARE(answerer.sharePrompts[0].target, QStringLiteral("\\\\127.0.0.2\\docs"));
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
        // The corrected password is the main window's now: the next Execute asks nothing.
        QCOMPARE(dlg->ControlText(IDC_SRC_PASSWORD), QStringLiteral("naspass"));
        Execute(*dlg);
        QCOMPARE(answerer.sharePrompts.size(), 1);
        QCOMPARE(answerer.messages.last(), Msg(IDS_COPY_COMPLETE));
    }

    void theSkipBoxDropsTheShare() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs, "wrong");
        // A skip is no correction: the next share of the host is still asked for.
        answerer.sharePrompt = [](const SeenPrompt& seen) {
            if (seen.target.endsWith("docs")) return PromptAnswer{{}, {}, true};
            return PromptAnswer{"nasuser", "naspass"};
        };
        // Over two passes: each pass's summary names the share left out.
        dlg->SetChecked(IDC_REPEAT, true);
        Execute(*dlg);
        QCOMPARE(answerer.sharePrompts.size(), 2);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QCOMPARE(FilesIn(dest), QStringList{"photos"});
        // The job did not do all it was asked: the outcome says which share it left out.
        QCOMPARE(answerer.icons.value(0), QMessageBox::Warning);
        QVERIFY2(answerer.details.value(0).split('\n').contains(Msg(IDS_SKIPPED_SHARE) + ": \\\\127.0.0.2\\docs"),
                 qPrintable(answerer.details.value(0)));
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_START)), 2);
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_SKIPPED_SOURCE) + " : \\\\127.0.0.2\\docs\r\n"), 2);
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_SKIPPED_SOURCE)), 2);
    }

    void everyShareSkippedIsReported() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs, "wrong");
        answerer.sharePrompt = [](const SeenPrompt&) { return PromptAnswer{{}, {}, true}; };
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_NO_SHARES)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Critical);
        QVERIFY(FilesIn(dest).isEmpty());
        QVERIFY(FilesIn(logs).isEmpty());
    }

    void cancellingTheSharePromptEndsTheCommandSilently() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs, "wrong");
        Execute(*dlg);  // the answerer cancels prompts unless told otherwise
        QCOMPARE(answerer.sharePrompts.size(), 1);
        QVERIFY(answerer.messages.isEmpty());
        QVERIFY(FilesIn(dest).isEmpty());
    }

    void aRefusingRemoteDestinationBringsThePromptWithoutSkipBox() {
        ModalAnswerer answerer;
        const QString logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, QString(), logs);
        SelectRemoteDestination(*dlg, kDestAddress, "wrong");
        answerer.sharePrompt = [](const SeenPrompt&) { return PromptAnswer{"fsuser", "fspass"}; };
        Execute(*dlg);
        QCOMPARE(answerer.sharePrompts.size(), 1);
        QCOMPARE(answerer.sharePrompts[0].target, QStringLiteral("\\\\127.0.0.3\\backup"));
        QVERIFY(!answerer.sharePrompts[0].skipShown);
        QVERIFY(answerer.messages.endsWith(Msg(IDS_COPY_COMPLETE)));
        // The pass connected with the answer, which the main window now holds too.
        QCOMPARE(dlg->ControlText(IDC_DEST_PASSWORD), QStringLiteral("fspass"));
        const fs::path backup = servers->Dest().SharePath("backup");
        QVERIFY(fs::exists(backup / "docs" / "報告書.txt"));
        QVERIFY(fs::exists(backup / "photos" / "photo 01.jpg"));
        Execute(*dlg);  // into the destination that now holds the copy: asked, and Yes
        QCOMPARE(answerer.sharePrompts.size(), 1);
        QVERIFY(answerer.messages.endsWith(Msg(IDS_COPY_COMPLETE)));
    }

    // ACLs to a share whose account may not set owners: asked before anything is copied.
    void copyingAclsAsksFirstWhenTheAccountMayNotSetOwners_data() {
        QTest::addColumn<QString>("share");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<bool>("asked");
        QTest::newRow("ordinary account, no") << "owners" << false << true;
        QTest::newRow("ordinary account, yes") << "owners" << true << true;
        QTest::newRow("administrator") << "adminned" << true << false;
    }
    void copyingAclsAsksFirstWhenTheAccountMayNotSetOwners() {
        QFETCH(QString, share);
        QFETCH(bool, goOn);
        QFETCH(bool, asked);
        const fs::path disk = servers->Dest().SharePath(share.toStdString());
        for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
        ModalAnswerer answerer;
        const QString question = Msg(IDS_ASK_OWNER_REFUSED).arg("fsuser");
        answerer.messageBox = [&](const QString& text) {
            if (text == question) return goOn ? QMessageBox::Yes : QMessageBox::No;
            return text.endsWith('?') ? QMessageBox::Yes : QMessageBox::Ok;
        };
        auto dlg = PrepareJob(answerer, QString(), NewFolder("logs"));
        SelectRemoteDestination(*dlg, kDestAddress, "fspass", share);
        dlg->SetChecked(IDC_COPY_ACL, true);
        Execute(*dlg);
        QCOMPARE(answerer.messages.contains(question), asked);
        if (asked) QCOMPARE(answerer.messages.value(0), question);  // before anything else
        QStringList left;
        for (const auto& entry : fs::directory_iterator(disk)) left << QString::fromStdString(entry.path().filename());
        left.sort();
        // The check's own probe never stays behind.
        QCOMPARE(left, goOn ? (QStringList{"docs", "photos"}) : QStringList{});
        dlg->SetChecked(IDC_COPY_ACL, false);
    }

    // The preview box: one pass that decides and logs, nothing at the destination (not
    // even the share folders, nor the owner-right check's probe file, which would touch
    // the root's time), and the preview sentence above the counts a copy then matches.
    void aPreviewWritesNothingAndSaysSo_data() {
        QTest::addColumn<QString>("destShare");  // empty: a local folder
        QTest::addColumn<bool>("copyAcl");
        QTest::newRow("local folder") << QString() << false;
        QTest::newRow("share") << QStringLiteral("backup") << false;
        QTest::newRow("share, ACLs") << QStringLiteral("adminned") << true;
    }
    void aPreviewWritesNothingAndSaysSo() {
        QFETCH(QString, destShare);
        QFETCH(bool, copyAcl);
        const QString dest = destShare.isEmpty() ? NewFolder("local")
                                                 : QString::fromStdString(servers->Dest().SharePath(destShare.toStdString()));
        for (const auto& entry : fs::directory_iterator(dest.toStdString())) fs::remove_all(entry.path());
        const auto rootTime = fs::last_write_time(dest.toStdString());
        ModalAnswerer answerer;
        const QString logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, destShare.isEmpty() ? dest : QString(), logs);
        if (!destShare.isEmpty()) SelectRemoteDestination(*dlg, kDestAddress, "fspass", destShare);
        dlg->SetChecked(IDC_COPY_ACL, copyAcl);
        dlg->SetChecked(IDC_RECORD_COPIED, true);
        QVERIFY(!dlg->Control(IDC_PREVIEW)->isHidden());
        QCOMPARE(dlg->ControlText(IDC_PREVIEW), Msg(IDS_PREVIEW));
        dlg->SetChecked(IDC_REPEAT, true);
        dlg->ControlAs<QAbstractButton>(IDC_PREVIEW)->click();
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_PREVIEW_COMPLETE)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Information);
        QVERIFY(FilesIn(dest).isEmpty());
        QCOMPARE(fs::last_write_time(dest.toStdString()), rootTime);
        // One pass, whose result log says first that it was a preview.
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_START)), 1);
        QStringList resultLogs = FilesIn(logs);
        resultLogs.removeIf([](const QString& name) { return name.endsWith("_summary.log"); });
        QCOMPARE(resultLogs.size(), 1);
        QFile resultLog(QDir(logs).filePath(resultLogs[0]));
        QVERIFY(resultLog.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(resultLog.readLine()), Msg(IDS_LOG_PREVIEW) + "\r\n");
        const QStringList details = answerer.details.value(0).split('\n');
        // Worded as what the copy would do.
        QCOMPARE(details.mid(0, 5), (QStringList{Msg(IDS_LABEL_RESULT) + ": " + Msg(IDS_RUN_DONE),
                                                 Msg(IDS_COUNT_FILES_TO_COPY) + ": 3",
                                                 details.value(2),
                                                 Msg(IDS_COUNT_FILES_TO_SKIP) + ": 0",
                                                 Msg(IDS_COUNT_FILES_FAILED) + ": 0"}));
        QVERIFY2(details.value(2).startsWith(Msg(IDS_BYTES_TO_COPY) + ": "), qPrintable(details.value(2)));
        const QString previewBytes = Msg(IDS_BYTES_COPIED) + ": " + details.value(2).mid(Msg(IDS_BYTES_TO_COPY).size() + 2);
        QVERIFY(dlg->IsChecked(IDC_PREVIEW));

        // Unticked, the same job copies what the preview counted.
        dlg->ControlAs<QAbstractButton>(IDC_PREVIEW)->click();
        Execute(*dlg);
        QCOMPARE(answerer.messages.last(), Msg(IDS_COPY_COMPLETE));
        QVERIFY(answerer.details.last().split('\n').contains(Msg(IDS_COUNT_FILES_COPIED) + ": 3"));
        // ... and the data the preview said it would.
        QVERIFY2(answerer.details.last().split('\n').contains(previewBytes), qPrintable(answerer.details.last()));
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
        dlg->SetChecked(IDC_COPY_ACL, false);
        for (const auto& entry : fs::directory_iterator(dest.toStdString())) fs::remove_all(entry.path());
    }

    // A preview into a destination that holds files asks nothing (it writes nothing), and
    // without "コピーしたファイルを記録する" still lists the files a copy would write; both its
    // logs say it was a preview.
    void aPreviewAsksNothingAndListsWhatItWouldCopy() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        WriteFile(dest.toStdString() + "/existing.txt", "keep\n");
        auto dlg = PrepareJob(answerer, dest, logs);
        dlg->SetChecked(IDC_RECORD_COPIED, false);
        dlg->ControlAs<QAbstractButton>(IDC_PREVIEW)->click();
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_PREVIEW_COMPLETE)});
        QCOMPARE(FilesIn(dest), QStringList{"existing.txt"});
        QString resultText, summaryText;
        for (const QString& name : FilesIn(logs)) {
            QFile file(QDir(logs).filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            (name.endsWith("_summary.log") ? summaryText : resultText) = QString::fromUtf8(file.readAll());
        }
        for (const char* path : {"\\\\127.0.0.2\\docs\\報告書.txt", "\\\\127.0.0.2\\docs\\sub\\notes.txt",
                                 "\\\\127.0.0.2\\photos\\photo 01.jpg"})
            QVERIFY2(resultText.contains(Msg(IDS_ITEM_PREVIEW_NEW) + " : " + QString::fromUtf8(path) + "\r\n"),
                     qPrintable(resultText));
        QVERIFY2(summaryText.startsWith(Msg(IDS_LOG_PREVIEW) + "\r\n"), qPrintable(summaryText));
        QVERIFY2(summaryText.contains(Msg(IDS_COUNT_FILES_TO_COPY) + "       : 3\r\n"), qPrintable(summaryText));
        QVERIFY(!summaryText.contains(Msg(IDS_COUNT_FILES_COPIED)));
        dlg->ControlAs<QAbstractButton>(IDC_PREVIEW)->click();
    }

    // With the mirror ticked, 実行 asks first; いいえ runs nothing at all, はい removes what
    // the source no longer has and the final message counts it.
    void aMirrorAsksFirstAndRemovesOnlyAfterYes() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        WriteFile(dest.toStdString() + "/docs/gone at the source.txt", "old\n");
        auto dlg = PrepareJob(answerer, dest, logs);
        QCOMPARE(dlg->ControlText(IDC_MIRROR), Msg(IDS_MIRROR));
        dlg->ControlAs<QAbstractButton>(IDC_MIRROR)->click();
        answerer.messageBox = [](const QString& text) {
            return text == Msg(IDS_ASK_MIRROR) ? QMessageBox::No : QMessageBox::Yes;
        };
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ASK_MIRROR)});
        QVERIFY(answerer.sharePrompts.isEmpty());
        QVERIFY(FilesIn(logs).isEmpty());
        QCOMPARE(FilesIn(dest + "/docs"), QStringList{"gone at the source.txt"});

        answerer.messageBox = {};
        answerer.messages.clear();
        Execute(*dlg);
        QCOMPARE(answerer.messages.value(0), Msg(IDS_ASK_MIRROR));
        QCOMPARE(answerer.messages.last(), Msg(IDS_COPY_COMPLETE));
        QVERIFY(!FilesIn(dest + "/docs").contains("gone at the source.txt"));
        const QStringList details = answerer.details.last().split('\n');
        QVERIFY2(details.contains(Msg(IDS_COUNT_FILES_REMOVED) + ": 1"), qPrintable(answerer.details.last()));
        QVERIFY2(details.contains(Msg(IDS_COUNT_FOLDERS_REMOVED) + ": 0"), qPrintable(answerer.details.last()));
        dlg->ControlAs<QAbstractButton>(IDC_MIRROR)->click();
    }

    void theSameHostOnBothSidesIsRefused_data() {
        QTest::addColumn<QString>("destHost");
        QTest::newRow("same text") << QString(kSourceAddress);
        // 127.0.0.2 written as one number: another text for the same address.
        QTest::newRow("same address") << QStringLiteral("2130706434");
    }

    void theSameHostOnBothSidesIsRefused() {
        QFETCH(QString, destHost);
        ModalAnswerer answerer;
        const QString logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, QString(), logs);
        SelectRemoteDestination(*dlg, destHost, "naspass", "extra");
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_SAME_HOST)});
        QVERIFY(answerer.sharePrompts.isEmpty());
        QVERIFY(dlg->IsControlEnabled(IDC_EXECUTE));
        QCOMPARE(dlg->ControlText(IDC_DEST_HOST), destHost);
    }

    void aBadBandwidthLimitIsRefusedAndNothingRuns_data() {
        QTest::addColumn<QString>("limit");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("negative") << QStringLiteral("-2");
        QTest::newRow("not a number") << QStringLiteral("fast");
        QTest::newRow("a unit of its own") << QStringLiteral("20M");
        QTest::newRow("above the largest") << QStringLiteral("1048577");
    }

    void aBadBandwidthLimitIsRefusedAndNothingRuns() {
        QFETCH(QString, limit);
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        dlg->SetControlText(IDC_BANDWIDTH_LIMIT, limit);
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_BAD_BANDWIDTH_LIMIT)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Critical);
        QVERIFY(answerer.sharePrompts.isEmpty());  // no access check was made
        QVERIFY(FilesIn(dest).isEmpty());
        QVERIFY(FilesIn(logs).isEmpty());
        QCOMPARE(dlg->ControlText(IDC_BANDWIDTH_LIMIT), limit);
    }

    // A limit in megabytes, decimals allowed: the run copies all and its summary says so.
    void aLimitedRunCopiesEverythingAndItsSummaryStatesTheLimit() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        dlg->SetControlText(IDC_BANDWIDTH_LIMIT, QStringLiteral(" 1.5 "));
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
        QVERIFY(fs::exists(dest.toStdString() + "/docs/sub/notes.txt"));
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_BANDWIDTH_LIMIT) + "       : 1.5 MB/秒 (1572864 バイト/秒)\r\n"), 1);
    }

    void anUnwritableLogFolderIsRefused() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local");
        // A regular file is no folder to write into, also for root.
        const QString notAFolder = NewFolder("logs") + "/plain-file";
        WriteFile(notAFolder.toStdString(), "x");
        auto dlg = PrepareJob(answerer, dest, notAFolder, "wrong");
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_LOG_NOT_WRITABLE)});
        QVERIFY(answerer.sharePrompts.isEmpty());  // no access check was made
    }

    // A pattern of 「除外する名前」 that cannot be used is named before any check connects
    // or asks: the wrong password would otherwise bring the share prompt.
    void aMalformedExclusionIsNamedAndNothingRuns_data() {
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QString>("message");
        QTest::newRow("unclosed class after a good one")
            << QStringLiteral("Thumbs.db; [raw") << QString::fromStdString(FormatString(IDS_ERR_PATTERN_UNCLOSED_CLASS, "[raw"));
        QTest::newRow("path that climbs")
            << QStringLiteral("../up") << QString::fromStdString(FormatString(IDS_ERR_PATTERN_BAD_PATH_PART, "../up"));
        QTest::newRow("separators only")
            << QStringLiteral("@eaDir;//") << QString::fromStdString(FormatString(IDS_ERR_PATTERN_EMPTY, "//"));
    }

    void aMalformedExclusionIsNamedAndNothingRuns() {
        QFETCH(QString, patterns);
        QFETCH(QString, message);
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs, "wrong");
        dlg->SetControlText(IDC_EXCLUDE_PATTERNS, patterns);
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{message});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Critical);
        QVERIFY(answerer.sharePrompts.isEmpty());
        QVERIFY(FilesIn(dest).isEmpty());
        QVERIFY(FilesIn(logs).isEmpty());
        // The box keeps what was typed, to be corrected.
        QCOMPARE(dlg->ControlText(IDC_EXCLUDE_PATTERNS), patterns);
        QVERIFY(dlg->IsControlEnabled(IDC_EXECUTE));
    }

    // The names of 「除外する名前」 are left out of the copy, counted in its summary, and
    // left out of the verify after it, which then finds the copy whole.
    void exclusionsLeaveNamesOutOfTheCopyAndOfItsVerify() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        // A folder by its name, and a file by a glob in another case.
        dlg->SetControlText(IDC_EXCLUDE_PATTERNS, QStringLiteral(" SUB ; photo ??.JPG"));
        int outcomes = 0;
        answerer.pressAction = [&outcomes](const QString& text) {
            if (text == Msg(IDS_COPY_COMPLETE)) return ++outcomes == 1 ? Msg(IDS_VERIFY_BUTTON) : QString();
            return QString();
        };
        Execute(*dlg);
        QCOMPARE(answerer.messages,
                 (QStringList{Msg(IDS_COPY_COMPLETE), Msg(IDS_VERIFY_RESULT_MATCH), Msg(IDS_COPY_COMPLETE)}));
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
        QCOMPARE(FilesIn(dest + "/docs"), QStringList{"報告書.txt"});
        QVERIFY(FilesIn(dest + "/photos").isEmpty());
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_EXCLUDED) + " : 2\r\n"), 1);
        const QStringList verifyLogs = FilesIn(logs).filter("_verify.log");
        QCOMPARE(verifyLogs.size(), 1);
        QCOMPARE(answerer.details.value(1).split('\n'),
                 (QStringList{Msg(IDS_VERIFY_FILES) + ": 1", Msg(IDS_VERIFY_FOLDERS) + ": 2",
                              Msg(IDS_VERIFY_DIFFERENCES) + ": 0", Msg(IDS_VERIFY_EXCLUDED) + ": 0",
                              Msg(IDS_LABEL_EXCLUDED) + ": 2", Msg(IDS_VERIFY_BYTES_READ) + ": 0",
                              Msg(IDS_VERIFY_LOG) + ": " + QDir(logs).filePath(verifyLogs[0])}));
    }

    void aNonEmptyDestinationAsksAndNoStops() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        WriteFile(dest.toStdString() + "/existing.txt", "keep\n");
        auto dlg = PrepareJob(answerer, dest, logs);
        answerer.messageBox = [](const QString& text) {
            return text == Msg(IDS_DEST_NOT_EMPTY) ? QMessageBox::No : QMessageBox::Ok;
        };
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_DEST_NOT_EMPTY)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Question);
        QCOMPARE(FilesIn(dest), QStringList{"existing.txt"});
        QVERIFY(FilesIn(logs).isEmpty());
    }

    void repetitionRunsASecondPassAndStopsWhenItFindsNothing() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        dlg->SetChecked(IDC_REPEAT, true);
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        // One summary per pass: the first copied, the second found nothing and ended it.
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_START)), 2);
        QVERIFY(dlg->IsChecked(IDC_REPEAT));
        // The outcome is the last pass's: nothing left to copy, after two passes.
        const QStringList details = answerer.details.value(0).split('\n');
        QVERIFY(details.contains(Msg(IDS_COUNT_FILES_COPIED) + ": 0"));
        QVERIFY(details.contains(Msg(IDS_COUNT_FILES_SKIPPED) + ": 3"));
        QVERIFY(details.contains(Msg(IDS_PASS_COUNT) + ": 2"));
        // The job's totals come first, above the last pass's own lines.
        QCOMPARE(details.mid(0, 4), (QStringList{Msg(IDS_PASS_COUNT) + ": 2", Msg(IDS_TOTAL_FILES_COPIED) + ": 3",
                                                 details.value(2), Msg(IDS_LAST_PASS_HEADING).arg(2)}));
        // Every log of the job names its pass and the job's first result log.
        QStringList resultLogs = FilesIn(logs);
        resultLogs.removeIf([](const QString& name) { return name.endsWith("_summary.log"); });
        QCOMPARE(resultLogs.size(), 2);  // two minutes' names, or one name and its "_2"
        const QString firstLog = resultLogs.value(0).endsWith("_2.log") ? resultLogs.value(1) : resultLogs.value(0);
        const QString jobLine = Msg(IDS_LABEL_JOB_FIRST_LOG) + " : " + firstLog + "\r\n";
        for (int pass = 1; pass <= 2; ++pass) {
            const QString passLine = Msg(IDS_LABEL_JOB_PASS) + "           : " +
                                     Msg(IDS_LOG_PASS_VALUE).arg(pass).arg(kDefaultMaxPasses) + "\r\n";
            QCOMPARE(CountInSummaries(logs, passLine), 1);
            int inResultLogs = 0;
            for (const QString& name : resultLogs) {
                QFile file(QDir(logs).filePath(name));
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString text = QString::fromUtf8(file.readAll());
                inResultLogs += text.count(passLine);
                QVERIFY2(text.contains(jobLine), qPrintable(text));
            }
            QCOMPARE(inResultLogs, 1);
        }
        QCOMPARE(CountInSummaries(logs, jobLine), 2);
    }

    void aScheduledRunUnticksTheSchedule() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        dlg->SetChecked(IDC_SCHEDULE, true);
        dlg->OnScheduleClicked();
        // Today's date at 00:00 has passed: the wait ends at once.
        dlg->ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->setDate(QDate::currentDate());
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QVERIFY(!dlg->IsChecked(IDC_SCHEDULE));
        QVERIFY(!dlg->IsControlEnabled(IDC_SCHEDULE_DATE));
        QCOMPARE(FilesIn(dest), (QStringList{"docs", "photos"}));
    }

    void stoppingARealRunEndsTheCopyDialogWithCancel() {
        ModalAnswerer answerer;
        CCopyDlg copy;
        CShare bulk;
        bulk.host = kSourceAddress;
        bulk.SetShareName("bulk");
        bulk.userName = "nasuser";
        bulk.password = "naspass";
        copy.Job().sources = {bulk};
        copy.Job().destination = Destination::LocalFolder(NewFolder("local").toStdString());
        copy.Job().logFolder = NewFolder("logs").toStdString();
        copy.open();
        QTRY_VERIFY_WITH_TIMEOUT(copy.ProcessedFiles() > 0, kRunTimeoutMs);
        copy.ControlAs<QAbstractButton>(2)->click();
        QTRY_VERIFY(!answerer.messages.isEmpty());
        QVERIFY(!copy.IsControlEnabled(2));
        QTRY_VERIFY_WITH_TIMEOUT(!copy.isVisible(), kRunTimeoutMs);
        QCOMPARE(copy.result(), int(QDialog::Rejected));
        QVERIFY(copy.ProcessedFiles() < static_cast<uint64_t>(kBulkFiles));
    }

    void theOutcomeOpensTheResultLog() {
        ModalAnswerer answerer;
        UrlRecorder opener;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        answerer.chooseAction = [](const QString& text) { return text == Msg(IDS_COPY_COMPLETE); };
        Execute(*dlg);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_COMPLETE)});
        QStringList resultLogs = FilesIn(logs);
        resultLogs.removeIf([](const QString& name) { return name.endsWith("_summary.log"); });
        QCOMPARE(resultLogs.size(), 1);
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(logs).filePath(resultLogs[0]))});
    }

    void theOutcomeVerifiesTheDestinationAndShowsItsCounts() {
        ModalAnswerer answerer;
        UrlRecorder opener;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        int outcomes = 0;
        answerer.tickCheckBox = [](const QString& text) { return text == Msg(IDS_COPY_COMPLETE); };
        answerer.pressAction = [&outcomes](const QString& text) {
            if (text == Msg(IDS_COPY_COMPLETE)) return ++outcomes == 1 ? Msg(IDS_VERIFY_BUTTON) : QString();
            return text == Msg(IDS_VERIFY_RESULT_MATCH) ? Msg(IDS_OPEN_VERIFY_LOG) : QString();
        };
        Execute(*dlg);
        // The verify's message, then the outcome again, so its logs can still be opened.
        QCOMPARE(answerer.messages,
                 (QStringList{Msg(IDS_COPY_COMPLETE), Msg(IDS_VERIFY_RESULT_MATCH), Msg(IDS_COPY_COMPLETE)}));
        QVERIFY(answerer.actions.value(0).contains(Msg(IDS_VERIFY_BUTTON)));
        QCOMPARE(answerer.checkBoxes.value(0), Msg(IDS_VERIFY_CONTENT_CHECK));
        const QStringList verifyLogs = FilesIn(logs).filter("_verify.log");
        QCOMPARE(verifyLogs.size(), 1);
        const QString logPath = QDir(logs).filePath(verifyLogs[0]);
        // docs and photos: three files in three folders; the content ticked, so
        // "report\n", "notes\n" and "not a photo\n" are read on both sides.
        QCOMPARE(answerer.details.value(1).split('\n'),
                 (QStringList{Msg(IDS_VERIFY_FILES) + ": 3", Msg(IDS_VERIFY_FOLDERS) + ": 3",
                              Msg(IDS_VERIFY_DIFFERENCES) + ": 0", Msg(IDS_VERIFY_EXCLUDED) + ": 0",
                              Msg(IDS_VERIFY_BYTES_READ) + ": 50", Msg(IDS_VERIFY_LOG) + ": " + logPath}));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(logPath)});
    }

    void aStopFromTheProgressWindowEndsTheVerifyAsStopped() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        // bulk's files beside copies with the same times: each one is read on both sides.
        for (const auto& entry : fs::directory_iterator(servers->Source().SharePath("bulk"))) {
            const fs::path copy = fs::path(dest.toStdString()) / "bulk" / entry.path().filename();
            fs::create_directories(copy.parent_path());
            fs::copy_file(entry.path(), copy);
            fs::last_write_time(copy, fs::last_write_time(entry.path()));
        }
        CShare bulk;
        bulk.host = kSourceAddress;
        bulk.SetShareName("bulk");
        bulk.userName = "nasuser";
        bulk.password = "naspass";
        VerifyJob job;
        job.sources = {bulk};
        job.destRoot = dest.toStdString();
        job.compareContent = true;
        job.logFolder = logs.toStdString();
        // Stops once the window counts compared files.
        bool stopPressed = false;
        QTimer stopper;
        stopper.setInterval(10);
        connect(&stopper, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (window == nullptr || window->objectName() != "verifyProgress") return;
            for (const QLabel* label : window->findChildren<QLabel*>()) {
                if (!label->text().startsWith(Msg(IDS_VERIFY_FILES)) || label->text().endsWith(": 0")) continue;
                window->findChild<QAbstractButton*>("verifyStop")->click();
                stopper.stop();
                stopPressed = true;
                return;
            }
        });
        stopper.start();
        const VerifyRunResult result = RunVerifyShowingProgress(nullptr, job);
        QVERIFY(stopPressed);
        QVERIFY(result.totals.stopped);
        QVERIFY(result.totals.files < static_cast<uint64_t>(kBulkFiles));
        ShowVerifyResult(nullptr, result);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_VERIFY_RESULT_STOPPED)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Warning);
        QFile log(QString::fromStdString(result.logPath));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).endsWith(Msg(IDS_RUN_CANCELLED) + "\r\n"));
    }

    void aPassWithFailuresSaysSo() {
        ModalAnswerer answerer;
        // The destination is a file where the share's folder should go: nothing can be copied.
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        WriteFile(dest.toStdString() + "/docs", "in the way\n");
        auto dlg = PrepareJob(answerer, dest, logs);
        Execute(*dlg);
        // A pass with failures is not reported as a completion.
        QCOMPARE(answerer.messages, (QStringList{Msg(IDS_DEST_NOT_EMPTY), Msg(IDS_COPY_FAILED)}));
        QCOMPARE(answerer.icons.value(1), QMessageBox::Warning);
        QVERIFY(answerer.details.value(1).split('\n').contains(Msg(IDS_LABEL_RESULT) + ": " + Msg(IDS_RUN_ERROR)));
    }

    // A folder the account may not read fails in every pass: the second pass copies
    // nothing and fails on the same folder, so the repetition ends there and says why.
    void aRepeatThatOnlyFailsAgainEndsWithTheErrorSentence() {
        const fs::path closed = fs::path(servers->Source().SharePath("extra")) / "closed";
        fs::create_directories(closed);
        ::chmod(closed.c_str(), 0700);
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        TickOnly(*dlg, "extra");
        dlg->SetChecked(IDC_REPEAT, true);
        Execute(*dlg);
        fs::remove_all(closed);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_COPY_FAILED)});
        QCOMPARE(answerer.icons.value(0), QMessageBox::Warning);
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_START)), 2);
        const QStringList details = answerer.details.value(0).split('\n');
        QCOMPARE(details.value(0), Msg(IDS_REPEAT_SAME_FAILURES));
        QVERIFY(details.contains(Msg(IDS_LABEL_RESULT) + ": " + Msg(IDS_RUN_ERROR)));
        QVERIFY(details.contains(Msg(IDS_PASS_COUNT) + ": 2"));
        // The last pass copied nothing; the first one copied extra.txt.
        QVERIFY(details.contains(Msg(IDS_COUNT_FILES_COPIED) + ": 0"));
        QVERIFY(details.contains(Msg(IDS_TOTAL_FILES_COPIED) + ": 1"));
        QVERIFY(details.contains(Msg(IDS_TOTAL_BYTES_COPIED) + ": 6 バイト"));
    }

    // 中止 during the first of repeated passes: no further pass, and the final message
    // says the job was stopped.
    void aStoppedRunEndsThePassesWithTheStopSentence() {
        ModalAnswerer answerer;
        const QString dest = NewFolder("local"), logs = NewFolder("logs");
        auto dlg = PrepareJob(answerer, dest, logs);
        TickOnly(*dlg, "bulk");
        dlg->SetChecked(IDC_REPEAT, true);
        QTimer stopper;
        stopper.setInterval(20);
        QObject::connect(&stopper, &QTimer::timeout, [&stopper] {
            auto* copy = qobject_cast<CCopyDlg*>(QApplication::activeModalWidget());
            if (copy == nullptr || copy->ProcessedFiles() == 0) return;
            stopper.stop();
            copy->ControlAs<QAbstractButton>(2)->click();
        });
        stopper.start();
        Execute(*dlg);
        QCOMPARE(answerer.messages, (QStringList{Msg(IDS_CONFIRM_CANCEL), Msg(IDS_COPY_STOPPED)}));
        QCOMPARE(answerer.icons.value(1), QMessageBox::Warning);
        QCOMPARE(CountInSummaries(logs, Msg(IDS_LABEL_START)), 1);
        QVERIFY(answerer.details.value(1).split('\n').contains(Msg(IDS_LABEL_RESULT) + ": " + Msg(IDS_RUN_CANCELLED)));
    }

    // An account typed at the host prompt of a listing fills the form's account fields.
    void theAccountOfTheListingPromptIsWrittenBack() {
        ModalAnswerer answerer;
        answerer.hostPrompt = HostAccount;
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg.SetControlText(IDC_SRC_USER, "nobody");
        dlg.SetControlText(IDC_SRC_PASSWORD, "wrong");
        dlg.OnSourceListClicked();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        QCOMPARE(answerer.hostPrompts.size(), 1);
        QCOMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 4);
        QCOMPARE(dlg.ControlText(IDC_SRC_USER), QStringLiteral("nasuser"));
        QCOMPARE(dlg.ControlText(IDC_SRC_PASSWORD), QStringLiteral("naspass"));
    }

    void theTypedSourceAccountListsWithoutThePrompt() {
        ModalAnswerer answerer;
        answerer.hostPrompt = HostAccount;
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg.SetControlText(IDC_SRC_USER, "nasuser");
        dlg.SetControlText(IDC_SRC_PASSWORD, "naspass");
        dlg.OnSourceListClicked();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        QVERIFY(answerer.hostPrompts.isEmpty());
        QCOMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 4);
    }

    // The host lists its shares to anonymous clients too; a typed account that it
    // refuses brings the prompt for it and, when that is cancelled, a message that
    // names the account, and nothing listed.
    void aRefusedTypedAccountIsNamedAtTheListing() {
        ModalAnswerer answerer;
        answerer.hostPrompt = [](const SeenPrompt&) { return PromptAnswer{{}, {}, false, true}; };
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg.SetControlText(IDC_SRC_USER, "nasuser");
        dlg.SetControlText(IDC_SRC_PASSWORD, "wrong");
        dlg.OnSourceListClicked();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        QCOMPARE(answerer.hostPrompts.size(), 1);
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_ACCOUNT_REFUSED).arg("nasuser")});
        QCOMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 0);
    }

    void aNewListingWaitsForThePreviousOneWhosePromptStaysAnswerable() {
        ModalAnswerer answerer;
        answerer.hostPrompt = HostAccount;  // cancels the prompt for 127.0.0.9
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, test::QuietAddress::kAddress);
        dlg.OnSourceListClicked();
        // At once a second listing of the same side: it waits for the first, whose
        // prompt is shown and answered meanwhile.
        dlg.SetControlText(IDC_SRC_HOST, kSourceAddress);
        dlg.OnSourceListClicked();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        QCOMPARE(answerer.hostPrompts.value(0).target, QString::fromLatin1(test::QuietAddress::kAddress));
        QTRY_COMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 4);
    }

    void aHostThatCannotBeReachedBringsTheHostPromptThenTheError() {
        ModalAnswerer answerer;
        // Confirmed credentials lead to another try, which is refused again: a second prompt.
        answerer.hostPrompt = [&answerer](const SeenPrompt&) {
            return answerer.hostPrompts.size() == 1 ? PromptAnswer{"someone", "secret"}
                                                    : PromptAnswer{{}, {}, false, true};
        };
        CVelunorDlg dlg;
        dlg.SetControlText(IDC_SRC_HOST, test::QuietAddress::kAddress);  // nothing listens there
        dlg.OnSourceHostEdited();
        dlg.ControlAs<QAbstractButton>(IDC_SRC_LIST_BUTTON)->click();
        QTRY_VERIFY_WITH_TIMEOUT(dlg.Control(IDC_SRC_LISTING_BUSY)->isHidden(), kListingTimeoutMs);
        QCOMPARE(answerer.hostPrompts.size(), 2);
        QCOMPARE(answerer.hostPrompts[1].target, QString::fromLatin1(test::QuietAddress::kAddress));
        QCOMPARE(answerer.messages, QStringList{Msg(IDS_ERR_HOST_UNREACHABLE)});
        QCOMPARE(dlg.ControlAs<QListWidget>(IDC_SRC_SHARES)->count(), 0);
    }
};

QTEST_MAIN(ExecuteFlowTest)
#include "tst_execute_flow.moc"
