#pragma once
// The main dialog's answers to the checks before a copy: the account prompts, the
// questions and the wait for the start time, each in its own dialog. Accounts that
// worked after a prompt go back into the main window's boxes.
#include "app/app_layer.h"
#include "engine/job/job_preparation.h"

namespace velunor {

class CVelunorDlg;

class ExecuteQuestions : public JobQuestions {
public:
    explicit ExecuteQuestions(CVelunorDlg& dialog) : dialog_(dialog) {}

    void Refused(JobRefusal why) override;
    bool ConfirmMirror() override;
    bool CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>& skipped) override;
    bool CheckDestinationAccess(CShare& share) override;
    // The folder box names a folder the user picked: the copy finds out the rest.
    bool ChecksLocalFolder() const override { return false; }
    void LocalFolderRefused(const std::string&, LocalFolderState, int) override {}
    bool CopiesAfterAccessChecks() const override { return true; }
    bool AnswersYesUnasked() const override { return false; }
    bool ConfirmOwnerRight(const CShare& destShare) override;
    // A preview writes nothing at the destination: what it holds is no question for it.
    bool AsksAboutNonEmptyDestination(bool preview) const override { return !preview; }
    bool ConfirmNonEmptyDestination() override;
    bool WaitForSchedule(int64_t scheduledTime) override;
    void DestinationInUse(const ClaimHolder& holder) override;

private:
    void WriteBackSourceAccount(const std::vector<CShare>& checked);

    CVelunorDlg& dialog_;
};

}  // namespace velunor
