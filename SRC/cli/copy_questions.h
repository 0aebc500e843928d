#pragma once
// velunor-cli's answers to the checks before a copy: nothing is asked at a terminal,
// --yes answers every question, and without it a question refuses the job.
#include "cli/cli_options.h"
#include "engine/job/job_preparation.h"

namespace velunor::cli {

class CliJobQuestions : public JobQuestions {
public:
    explicit CliJobQuestions(const CliOptions& options) : options_(options) {}

    void Refused(JobRefusal why) override;
    // --mirror is the administrator's own word for it.
    bool ConfirmMirror() override { return true; }
    bool CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>& skipped) override;
    bool CheckDestinationAccess(CShare& share) override;
    bool ChecksLocalFolder() const override { return true; }
    void LocalFolderRefused(const std::string& folder, LocalFolderState state, int error) override;
    bool CopiesAfterAccessChecks() const override { return !options_.verify; }
    bool AnswersYesUnasked() const override { return options_.assumeYes; }
    bool ConfirmOwnerRight(const CShare& destShare) override;
    // Even a dry run: one with files at the destination decides against them.
    bool AsksAboutNonEmptyDestination(bool) const override { return true; }
    bool ConfirmNonEmptyDestination() override;
    bool WaitForSchedule(int64_t scheduledTime) override;
    void DestinationInUse(const ClaimHolder& holder) override;

private:
    const CliOptions& options_;
};

}  // namespace velunor::cli
