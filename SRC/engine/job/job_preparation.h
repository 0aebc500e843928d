#pragma once
// The checks before a job copies, in their one order, for every front end. Whatever
// needs the user (an account, a yes or no, the wait for the start time) is asked of
// the front end through JobQuestions: the dialog shows its prompts, velunor-cli
// answers from its options or refuses.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/job/job_checks.h"
#include "engine/job/job_description.h"
#include "net/share.h"
#include "net/smb1_source.h"
#include "engine/verify/verify_run.h"
#include "platform/error_codes.h"
#include "platform/folder_claim.h"

namespace velunor {

// Checks that refuse a job without asking anything.
enum class JobRefusal { SameHost, LogFolderNotWritable, NoShares };

// What a run that holds the destination wrote of itself; empty fields when its claim
// file could not be read.
struct ClaimHolder {
    std::string started;  // local time, "YYYY-MM-DD HH:MM:SS"
    std::string host;     // the machine's name
    std::string process;  // its process number
};

// The claim file's text for this process, and the holder read back from such a text.
std::string OwnClaimText();
ClaimHolder ClaimHolderOf(const std::string& text);

class JobQuestions {
public:
    virtual ~JobQuestions() = default;

    // Says why the job cannot run.
    virtual void Refused(JobRefusal why) = 0;
    // A mirror removes from the destination what the source no longer has: go on? Asked
    // first, before anything else runs, and only of a job that would remove.
    virtual bool ConfirmMirror() = 0;
    // The access check of the job's sources: may correct their accounts and leave shares
    // out (named in `skipped`). False: the job does not run; the front end has said why.
    virtual bool CheckSourceAccess(std::vector<CShare>& sources, std::vector<std::string>& skipped) = 0;
    // The same for the destination share; `share` ends with the account that passed.
    virtual bool CheckDestinationAccess(CShare& share) = 0;
    // True when a local destination must already be a folder the copy can enter.
    virtual bool ChecksLocalFolder() const = 0;
    virtual void LocalFolderRefused(const std::string& folder, LocalFolderState state, int error) = 0;
    // False when the job ends once its shares and destination are known to be
    // reachable (a verify): nothing more is checked.
    virtual bool CopiesAfterAccessChecks() const = 0;
    // True when every question is answered yes before it is asked: the owner-right probe
    // is then not even written.
    virtual bool AnswersYesUnasked() const = 0;
    // ACLs are to be copied with an account that may not set owners: go on?
    virtual bool ConfirmOwnerRight(const CShare& destShare) = 0;
    // Whether a destination that holds files is worth a question for this job.
    virtual bool AsksAboutNonEmptyDestination(bool preview) const = 0;
    virtual bool ConfirmNonEmptyDestination() = 0;
    // Waits for the scheduled start; false when the user gave up waiting.
    virtual bool WaitForSchedule(int64_t scheduledTime) = 0;
    // Another run holds the destination: says who, and the job does not run.
    virtual void DestinationInUse(const ClaimHolder& holder) = 0;
};

enum class JobCheckResult {
    Refused,  // a check or the user said no
    Stopped,  // the wait for the start time was given up
    Verify,   // the access checks passed and nothing is to be copied
    Copy,     // every check passed: the passes may start
};

// What the checks leave for the run.
struct PreparedJob {
    // SMB1 for the source host, from the access check to the end of the job.
    std::unique_ptr<Smb1SourceHost> smb1;
    // The destination share with the account that passed its check (remote only).
    CShare destShare;
    // The run's hold on its destination, from the end of the checks until RunJob lets
    // go after the last pass; none for a preview, or where no claim file could be made.
    std::unique_ptr<platform::FolderClaim> claim;
};

// Runs the checks on `job`, which takes the accounts and the skipped shares the
// checks settled on.
JobCheckResult PrepareJob(JobDescription& job, JobQuestions& questions, PreparedJob& prepared);

// Proves a share reachable by connecting it with the root probe. With `keepSession`
// a session that passed stays for the run, which then need not set up another.
platform::ErrorCode ProbeShare(CShare& share, bool keepSession);

// A verify of what the job copies (or would copy): its shares against its destination.
VerifyJob VerifyJobOf(const JobDescription& job, const PreparedJob& prepared);

}  // namespace velunor
