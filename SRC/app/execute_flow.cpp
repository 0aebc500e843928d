// The Execute command of the main dialog: from the dialog's state to copy passes.
#include <QDateEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "app/main_controls.h"
#include "app/pass_outcome.h"
#include "app/velunor_app.h"
#include "app/velunor_dlg.h"
#include "dialogs/check_account_dlg.h"
#include "dialogs/copy_dlg.h"
#include "dialogs/message_box.h"
#include "dialogs/qt_strings.h"
#include "dialogs/query_account_dlg.h"
#include "dialogs/schedule_wait_dlg.h"
#include "engine/copy_thread_pool.h"
#include "engine/job_checks.h"
#include "engine/owner_right.h"
#include "engine/pass_loop.h"
#include "net/host_names.h"
#include "net/smb1_source.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

CShare MakeShare(const std::string& host, const std::string& shareName, const std::string& user,
                 const std::string& password) {
    CShare share;
    share.host = host;
    share.shareName = shareName;
    share.BuildRemoteName();
    share.userName = user;
    share.password = password;
    return share;
}

// A share is proved reachable by connecting it with the root probe; the connection is
// not kept.
bool ProbeShare(CShare& share) {
    const bool connected = share.Connect(true);
    share.Disconnect();
    return connected;
}

}  // namespace

void CVelunorDlg::OnExecute() {
    SetControlsEnabled(false);
    ExecuteJob();
    job = JobSettings{};  // nothing gathered outlives the command
    SetControlsEnabled(true);
}

void CVelunorDlg::ExecuteJob() {
    const bool remote = destKind == 1;
    if (remote && NameTheSameHost(Text(ControlText(IDC_SRC_HOST)), Text(ControlText(IDC_DEST_HOST)))) {
        CVelunorApp::ShowError(this, IDS_ERR_SAME_HOST);
        return;
    }
    job.logFolder = Text(ControlText(IDC_LOG_FOLDER));
    if (!TestLogFolderWritable(ControlText(IDC_LOG_FOLDER))) {
        CVelunorApp::ShowError(this, IDS_ERR_LOG_NOT_WRITABLE);
        return;
    }
    // From the access check to the last pass, and for the source host only.
    const Smb1SourceHost smb1(Text(ControlText(IDC_SRC_HOST)), IsChecked(IDC_SOURCE_SMB1));
    std::vector<CShare> list;
    if (!BuildSourceShareList(list)) return;
    WriteBackSourceAccount(list);
    if (list.empty()) {
        CVelunorApp::ShowError(this, IDS_ERR_NO_SHARES);
        return;
    }

    const bool preview = IsChecked(IDC_PREVIEW);
    CShare destShare;
    if (remote) {
        job.destHost = Text(ControlText(IDC_DEST_HOST));
        job.destRoot = "\\\\" + job.destHost + "\\" + Text(ControlText(IDC_DEST_SHARE));
        job.destUser = Text(ControlText(IDC_DEST_USER));
        job.destPassword = Text(ControlText(IDC_DEST_PASSWORD));
        if (!CheckDestinationAccess(job.destUser, job.destPassword)) return;
        WriteBackAccount(IDC_DEST_USER, IDC_DEST_PASSWORD, job.destUser, job.destPassword);
        destShare = MakeDestinationShare(job.destUser, job.destPassword);
        // The owner-right check writes a probe file, which a preview must not.
        if (IsChecked(IDC_COPY_ACL) && !preview && !ConfirmOwnerRight(destShare)) return;
    } else {
        job.destRoot = Text(ControlText(IDC_DEST_FOLDER));
    }
    // A remote destination is listed under the credentials that passed its check. A preview
    // writes nothing there, so what the destination holds is no question for it.
    if (!preview && IsDestinationNonEmpty(job.destRoot, remote ? &destShare : nullptr) &&
        !CVelunorApp::AskYesNo(this, IDS_DEST_NOT_EMPTY))
        return;

    if (IsChecked(IDC_SCHEDULE)) {
        // Hours may pass: the run sets its sessions up afresh rather than find the
        // checks' ones gone stale.
        platform::Network().ForgetIdleSessions();
        CScheduleWaitDlg wait(this);
        wait.SetScheduledTime(BuildScheduledTime());
        if (wait.exec() != QDialog::Accepted) return;  // 1053 keeps its tick
    }

    // A preview changes nothing: one pass says all it can.
    const RepeatSettings repeat{IsChecked(IDC_REPEAT) && !preview, kDefaultMaxPasses};
    // A stop reaches the loop through the pass's report: the copy dialog reports one
    // confirmed while its pass was ending too.
    PassSeries series;
    {
        // One set of copying threads, and so of worker processes, for every pass; let go
        // before the outcome, which may stay on screen for hours.
        const auto copyThreads = std::make_shared<CopyThreadPool>();
        series = RunPasses(
            repeat, [&](int passNumber) { return RunCopyPass(list, passNumber, copyThreads, repeat.repeat); }, {});
    }
    PassOutcome outcome =
        OutcomeOf(series, repeat.maxPasses, job.resultLogPath, job.summaryLogPath, job.errorListPath);
    outcome.preview = preview;
    for (const std::string& share : job.skippedShares) outcome.skippedShares << QString::fromStdString(share);
    // A preview wrote nothing: there is no copy to verify yet.
    if (series.passes > 0 && !preview) outcome.verify = VerifyJobOf(list, remote ? &destShare : nullptr);
    ShowOutcome(this, outcome);
    SetChecked(IDC_SCHEDULE, false);
}

VerifyJob CVelunorDlg::VerifyJobOf(const std::vector<CShare>& list, const CShare* destShare) const {
    VerifyJob verify;
    verify.sources = list;
    verify.destRoot = job.destRoot;
    verify.logFolder = job.logFolder;
    if (destShare) {
        verify.destShare = *destShare;
        verify.perShareFolder = IsChecked(IDC_PER_SHARE_FOLDER);  // as RunCopyPass reads it
    }
    return verify;
}

void CVelunorDlg::WriteBackAccount(int userId, int passwordId, const std::string& user,
                                   const std::string& password) {
    // The boxes' own handlers would re-enable controls in the middle of the command.
    const QSignalBlocker userBlocker(Control(userId));
    const QSignalBlocker passwordBlocker(Control(passwordId));
    SetControlText(userId, QString::fromStdString(user));
    SetControlText(passwordId, QString::fromStdString(password));
}

void CVelunorDlg::WriteBackSourceAccount(const std::vector<CShare>& checked) {
    const std::string user = Text(ControlText(IDC_SRC_USER));
    const std::string password = Text(ControlText(IDC_SRC_PASSWORD));
    // The main window holds one account for all shares: it takes the corrected one only
    // when every corrected share agrees on it.
    const CShare* corrected = nullptr;
    for (const CShare& share : checked) {
        if (share.userName == user && share.password == password) continue;
        if (corrected && (share.userName != corrected->userName || share.password != corrected->password)) return;
        corrected = &share;
    }
    if (corrected) WriteBackAccount(IDC_SRC_USER, IDC_SRC_PASSWORD, corrected->userName, corrected->password);
}

bool CVelunorDlg::TestLogFolderWritable(const QString& folder) {
    return velunor::TestLogFolderWritable(Text(folder));
}

bool CVelunorDlg::BuildSourceShareList(std::vector<CShare>& list) {
    const std::string host = Text(ControlText(IDC_SRC_HOST));
    const std::string user = Text(ControlText(IDC_SRC_USER));
    const std::string password = Text(ControlText(IDC_SRC_PASSWORD));
    const auto* shares = ControlAs<QListWidget>(IDC_SRC_SHARES);
    for (int row = 0; row < shares->count(); ++row) {
        const QListWidgetItem* item = shares->item(row);
        if (item->checkState() == Qt::Checked) list.push_back(MakeShare(host, Text(item->text()), user, password));
    }
    CCheckAccountDlg check(this);
    check.SetShares(list);
    if (check.exec() != QDialog::Accepted) {
        if (check.Refusal() == platform::kSmb1Only) CVelunorApp::ShowError(this, IDS_ERR_SMB1_ONLY);
        return false;
    }
    check.GetCheckedShares(list);
    job.skippedShares = check.SkippedShares();
    return true;
}

CShare CVelunorDlg::MakeDestinationShare(const std::string& user, const std::string& password) const {
    return MakeShare(Text(ControlText(IDC_DEST_HOST)), Text(ControlText(IDC_DEST_SHARE)), user, password);
}

bool CVelunorDlg::CheckDestinationAccess(std::string& user, std::string& password) {
    CShare share = MakeDestinationShare(Text(ControlText(IDC_DEST_USER)), Text(ControlText(IDC_DEST_PASSWORD)));
    bool connected = ProbeShare(share);
    while (!connected) {
        CQueryAccountDlg prompt(share, 0, this);
        if (prompt.exec() != QDialog::Accepted) return false;
        share = prompt.GetShare();
        connected = ProbeShare(share);
    }
    user = share.userName;
    password = share.password;
    return true;
}

bool CVelunorDlg::ConfirmOwnerRight(CShare& destShare) {
    if (CheckOwnerRight(job.destRoot, destShare) != OwnerRight::Refused) return true;
    const QString text = UiText(IDS_ASK_OWNER_REFUSED).arg(QString::fromStdString(destShare.userName));
    return DoMessageBox(this, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

int64_t CVelunorDlg::BuildScheduledTime() const {
    const QDate date = ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->date();
    const QTime time = ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME)->time();
    return LocalTimeToSeconds(date.year(), date.month(), date.day(), time.hour(), time.minute());
}

PassReport CVelunorDlg::RunCopyPass(std::vector<CShare>& list, int passNumber,
                                    const std::shared_ptr<CopyThreadPool>& copyThreads, bool repeating) {
    CCopyDlg copy(this);
    CopyJob& record = copy.Job();
    record.copyThreads = copyThreads;
    record.sources = list;
    record.destRoot = job.destRoot;
    record.forceFullCopy = IsChecked(IDC_FORCE_FULL_COPY) ? 1 : 0;
    record.copyAcl = IsChecked(IDC_COPY_ACL) ? 1 : 0;
    record.recordCopiedFiles = IsChecked(IDC_RECORD_COPIED) ? 1 : 0;
    record.preview = IsChecked(IDC_PREVIEW) ? 1 : 0;
    record.sourceSmb1 = IsChecked(IDC_SOURCE_SMB1) ? 1 : 0;
    record.logFolder = job.logFolder;
    record.skippedSources = job.skippedShares;
    // A copy to a folder on this machine always makes one folder per source share.
    if (!job.destUser.empty()) {
        record.destHost = job.destHost;
        record.destUser = job.destUser;
        record.destPassword = job.destPassword;
        record.perShareFolder = IsChecked(IDC_PER_SHARE_FOLDER) ? 1 : 0;
    }
    if (repeating) {
        record.passNumber = passNumber;
        record.maxPasses = kDefaultMaxPasses;
        record.jobFirstLog = job.firstLogName;
    }
    copy.SetPassNumber(passNumber, repeating);
    const bool accepted = copy.exec() == QDialog::Accepted;
    PassReport report = CountsOfPass(record);
    // A stop the pass's end overtook changes none of its results: only no pass follows.
    report.stopped = copy.StopConfirmed() || record.runResult == 2;
    report.stopCameLate = copy.StopCameLate() && record.runResult != 2;
    report.differences = accepted;
    if (passNumber == 1) job.firstLogName = QFileInfo(QString::fromStdString(record.resultLogPath)).fileName().toStdString();
    job.resultLogPath = QString::fromStdString(record.resultLogPath);
    job.summaryLogPath = QString::fromStdString(record.summaryLogPath);
    job.errorListPath = QString::fromStdString(record.errorListPath);
    if (accepted) list = record.sources;
    return report;
}

}  // namespace velunor
