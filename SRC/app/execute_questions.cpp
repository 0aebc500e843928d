#include "app/execute_questions.h"

#include "app/main_controls.h"
#include "app/velunor_app.h"
#include "app/velunor_dlg.h"
#include "dialogs/check_account_dlg.h"
#include "dialogs/message_box.h"
#include "dialogs/qt_strings.h"
#include "dialogs/query_account_dlg.h"
#include "dialogs/schedule_wait_dlg.h"
#include "res/strings.h"

namespace velunor {

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

int RefusalTextId(JobRefusal why) {
    switch (why) {
        case JobRefusal::SameHost:
            return IDS_ERR_SAME_HOST;
        case JobRefusal::LogFolderNotWritable:
            return IDS_ERR_LOG_NOT_WRITABLE;
        case JobRefusal::NoShares:
            break;
    }
    return IDS_ERR_NO_SHARES;
}

}  // namespace

void ExecuteQuestions::Refused(JobRefusal why) { CVelunorApp::ShowError(&dialog_, RefusalTextId(why)); }

bool ExecuteQuestions::CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>& skipped) {
    CCheckAccountDlg check(&dialog_);
    check.SetShares(sources);
    if (check.exec() != QDialog::Accepted) {
        if (check.Refusal() == platform::kSmb1Only) CVelunorApp::ShowError(&dialog_, IDS_ERR_SMB1_ONLY);
        return false;
    }
    check.GetCheckedShares(sources);
    skipped = check.SkippedShares();
    WriteBackSourceAccount(sources);
    return true;
}

bool ExecuteQuestions::CheckDestinationAccess(CShare& share) {
    // The check's connection is not kept: the run connects the share itself.
    bool connected = ProbeShare(share, false) == platform::kSuccess;
    while (!connected) {
        CQueryAccountDlg prompt(share, 0, &dialog_);
        if (prompt.exec() != QDialog::Accepted) return false;
        share = prompt.GetShare();
        connected = ProbeShare(share, false) == platform::kSuccess;
    }
    dialog_.WriteBackAccount(IDC_DEST_USER, IDC_DEST_PASSWORD, share.userName, share.password);
    share = MakeShare(share.host, share.shareName, share.userName, share.password);
    return true;
}

bool ExecuteQuestions::ConfirmOwnerRight(const CShare& destShare) {
    const QString text = UiText(IDS_ASK_OWNER_REFUSED).arg(QString::fromStdString(destShare.userName));
    return DoMessageBox(&dialog_, text, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

bool ExecuteQuestions::ConfirmMirror() { return CVelunorApp::AskYesNo(&dialog_, IDS_ASK_MIRROR); }

bool ExecuteQuestions::ConfirmNonEmptyDestination() { return CVelunorApp::AskYesNo(&dialog_, IDS_DEST_NOT_EMPTY); }

void ExecuteQuestions::DestinationInUse(const ClaimHolder& holder) {
    const std::string text = holder.host.empty()
                                 ? LoadString(IDS_ERR_DEST_IN_USE_UNKNOWN)
                                 : FormatString(IDS_ERR_DEST_IN_USE, holder.started, holder.host);
    DoMessageBox(&dialog_, QString::fromStdString(text), QMessageBox::Critical, QMessageBox::Ok);
}

bool ExecuteQuestions::WaitForSchedule(int64_t scheduledTime) {
    CScheduleWaitDlg wait(&dialog_);
    wait.SetScheduledTime(scheduledTime);
    return wait.exec() == QDialog::Accepted;  // a wait given up: 1053 keeps its tick
}

void ExecuteQuestions::WriteBackSourceAccount(const std::vector<CShare>& checked) {
    const std::string user = Text(dialog_.ControlText(IDC_SRC_USER));
    const std::string password = Text(dialog_.ControlText(IDC_SRC_PASSWORD));
    // The main window holds one account for all shares: it takes the corrected one only
    // when every corrected share agrees on it.
    const CShare* corrected = nullptr;
    for (const CShare& share : checked) {
        if (share.userName == user && share.password == password) continue;
        if (corrected && (share.userName != corrected->userName || share.password != corrected->password)) return;
        corrected = &share;
    }
    if (corrected) dialog_.WriteBackAccount(IDC_SRC_USER, IDC_SRC_PASSWORD, corrected->userName, corrected->password);
}

}  // namespace velunor
