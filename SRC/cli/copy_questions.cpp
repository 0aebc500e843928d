#include "cli/copy_questions.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/stop_signal.h"
#include "res/strings.h"

namespace velunor::cli {

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

}  // namespace

void CliJobQuestions::Refused(JobRefusal why) {
    switch (why) {
        case JobRefusal::SameHost:
            Say(LoadString(IDS_ERR_SAME_HOST));
            break;
        case JobRefusal::LogFolderNotWritable:
            Say(LoadString(IDS_ERR_LOG_NOT_WRITABLE));
            break;
        case JobRefusal::NoShares:
            break;  // the command line names at least one share
    }
}

// A session that passed is kept for the run, which starts right after: setting one up
// takes some ten round trips and a process on the server.
bool CliJobQuestions::CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>&) {
    for (CShare& share : sources) {
        const platform::ErrorCode refusal = ProbeShare(share, true);
        if (refusal == platform::kSmb1Only) {
            Say(LoadString(IDS_ERR_SMB1_ONLY));
            Say("give --source-smb1 to connect to a source host that speaks only SMB1 (NT1)");
            return false;
        }
        if (refusal != platform::kSuccess) {
            Say("the source share " + share.GetRemoteName() + " refuses the given credentials or cannot be reached");
            return false;
        }
    }
    return true;
}

bool CliJobQuestions::CheckDestinationAccess(CShare& share) {
    if (ProbeShare(share, true) == platform::kSuccess) return true;
    Say("the destination share " + share.GetRemoteName() + " refuses the given credentials or cannot be reached");
    return false;
}

// The copy creates the share folders inside a local destination, never the
// destination itself.
void CliJobQuestions::LocalFolderRefused(const std::string& folder, LocalFolderState state, int error) {
    switch (state) {
        case LocalFolderState::Folder:
            break;
        case LocalFolderState::Missing:
            Say("the destination folder " + folder + " does not exist");
            break;
        case LocalFolderState::NotAFolder:
            Say("the destination " + folder + " is not a folder");
            break;
        case LocalFolderState::Unreadable:
            Say("cannot reach the destination folder " + folder + ": " + std::strerror(error));
            break;
    }
}

bool CliJobQuestions::ConfirmOwnerRight(const CShare& destShare) {
    Say(FormatString(IDS_ASK_OWNER_REFUSED, destShare.userName));
    Say("not confirmed: give --yes to copy ACLs with an account that may not set owners");
    return false;
}

bool CliJobQuestions::ConfirmNonEmptyDestination() {
    if (options_.assumeYes) return true;
    Say(LoadString(IDS_DEST_NOT_EMPTY));
    Say("not confirmed: give --yes to copy into a destination that holds files");
    return false;
}

void CliJobQuestions::DestinationInUse(const ClaimHolder& holder) {
    std::string text = "the destination is in use by another run";
    if (!holder.host.empty())
        text += ", started " + holder.started + " on " + holder.host + " (process " + holder.process + ")";
    Say(text + "; nothing was copied, try again once that run has ended");
}

// Waits as the scheduled-start wait does; false when a stop signal came first.
bool CliJobQuestions::WaitForSchedule(int64_t scheduledTime) {
    for (;;) {
        if (StopSignalReceived()) return false;
        if (ScheduledTimeReached(scheduledTime)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace velunor::cli
