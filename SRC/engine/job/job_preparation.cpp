#include "engine/job/job_preparation.h"

#include <unistd.h>

#include <ctime>

#include "engine/job/owner_right.h"
#include "net/host_names.h"
#include "platform/services.h"

namespace velunor {

namespace {

bool DestinationReady(JobDescription& job, JobQuestions& questions, PreparedJob& prepared) {
    if (!job.RemoteDestination()) {
        if (!questions.ChecksLocalFolder()) return true;
        int error = 0;
        const LocalFolderState state = CheckLocalFolder(job.destDir, error);
        if (state == LocalFolderState::Folder) return true;
        questions.LocalFolderRefused(job.destDir, state, error);
        return false;
    }
    prepared.destShare = DestinationShareOf(job);
    if (!questions.CheckDestinationAccess(prepared.destShare)) return false;
    job.destUser = prepared.destShare.userName;
    job.destPassword = prepared.destShare.password;
    return true;
}

// A claim at a share reaches the server under the destination's account, entered in
// the connection table only while the claim is taken and let go.
class ShareClaim final : public platform::FolderClaim {
public:
    ShareClaim(CShare share, std::unique_ptr<platform::FolderClaim> claim)
        : share_(std::move(share)), claim_(std::move(claim)) {}
    ~ShareClaim() override {
        const bool connected = share_.Connect(false);
        claim_.reset();
        if (connected) share_.Release();
    }

private:
    CShare share_;
    std::unique_ptr<platform::FolderClaim> claim_;
};

// Takes the destination for this run, or with `lookOnly` only looks that no run holds it.
// A claim file that cannot be made (a folder the account may not write) does not stop
// the job: the copy then says what fails there.
bool ClaimDestination(const JobDescription& job, JobQuestions& questions, PreparedJob& prepared, bool lookOnly) {
    const bool remote = job.RemoteDestination();
    if (remote && !prepared.destShare.Connect(false)) return true;
    std::string holderText;
    std::unique_ptr<platform::FolderClaim> claim;
    const platform::ClaimState state =
        lookOnly ? platform::LookAtClaim(job.DestRoot(), holderText)
                 : platform::ClaimFolder(job.DestRoot(), OwnClaimText(), claim, holderText);
    if (remote) prepared.destShare.Release();
    if (claim && remote) prepared.claim = std::make_unique<ShareClaim>(prepared.destShare, std::move(claim));
    else if (claim) prepared.claim = std::move(claim);
    if (state != platform::ClaimState::Held) return true;
    questions.DestinationInUse(ClaimHolderOf(holderText));
    return false;
}

}  // namespace

std::string OwnClaimText() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char started[32] = {};
    if (localtime_r(&now, &local)) std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
    return std::string("started=") + started + "\nhost=" + host + "\nprocess=" + std::to_string(::getpid()) + "\n";
}

ClaimHolder ClaimHolderOf(const std::string& text) {
    ClaimHolder holder;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t eq = line.find('=');
        if (eq != std::string::npos) {
            const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "started") holder.started = value;
            else if (key == "host") holder.host = value;
            else if (key == "process") holder.process = value;
        }
        at = end + 1;
    }
    return holder;
}

JobCheckResult PrepareJob(JobDescription& job, JobQuestions& questions, PreparedJob& prepared) {
    const bool remote = job.RemoteDestination();
    if (job.mirror && !job.preview && !questions.ConfirmMirror()) return JobCheckResult::Refused;
    if (remote && NameTheSameHost(job.sourceHost, job.destHost)) {
        questions.Refused(JobRefusal::SameHost);
        return JobCheckResult::Refused;
    }
    if (!TestLogFolderWritable(job.logFolder)) {
        questions.Refused(JobRefusal::LogFolderNotWritable);
        return JobCheckResult::Refused;
    }
    prepared.smb1 = std::make_unique<Smb1SourceHost>(job.sourceHost, job.sourceSmb1);
    if (!questions.CheckSourceAccess(job.sources, job.skippedShares)) return JobCheckResult::Refused;
    if (job.sources.empty()) {
        questions.Refused(JobRefusal::NoShares);
        return JobCheckResult::Refused;
    }
    if (!DestinationReady(job, questions, prepared)) return JobCheckResult::Refused;
    if (!questions.CopiesAfterAccessChecks()) return JobCheckResult::Verify;

    // A destination another run holds is said at once, not after questions whose
    // answers would not matter.
    if (!ClaimDestination(job, questions, prepared, true)) return JobCheckResult::Refused;

    const std::string destRoot = job.DestRoot();
    // The owner-right check writes a probe file, which a preview must not.
    if (remote && job.copyAcl && !job.preview && !questions.AnswersYesUnasked() &&
        CheckOwnerRight(destRoot, prepared.destShare) == OwnerRight::Refused &&
        !questions.ConfirmOwnerRight(prepared.destShare))
        return JobCheckResult::Refused;
    // A remote destination is listed under the credentials that passed its check.
    if (questions.AsksAboutNonEmptyDestination(job.preview) &&
        IsDestinationNonEmpty(destRoot, remote ? &prepared.destShare : nullptr) &&
        !questions.ConfirmNonEmptyDestination())
        return JobCheckResult::Refused;

    if (job.scheduledTime) {
        // Hours may pass: the run sets its sessions up afresh rather than find the
        // checks' ones gone stale.
        platform::Network().ForgetIdleSessions();
        if (!questions.WaitForSchedule(*job.scheduledTime)) return JobCheckResult::Stopped;
    }
    // Last, so that a scheduled job holds its destination only once it starts.
    if (!ClaimDestination(job, questions, prepared, job.preview)) return JobCheckResult::Refused;
    return JobCheckResult::Copy;
}

platform::ErrorCode ProbeShare(CShare& share, bool keepSession) {
    const platform::ErrorCode result = share.TryConnect(true);
    if (result == platform::kSuccess && keepSession) share.Release();
    else share.Disconnect();
    return result;
}

VerifyJob VerifyJobOf(const JobDescription& job, const PreparedJob& prepared) {
    VerifyJob verify;
    verify.sources = job.sources;
    verify.destRoot = job.DestRoot();
    verify.parallel = job.parallelCopies;
    verify.logFolder = job.logFolder;
    // The front ends have refused a malformed pattern already; should one get here, the
    // verify leaves nothing out, which can only find more, never hide a difference.
    PatternError badPattern;
    if (!NamePatterns::Parse(job.excludePatterns, verify.excludes, badPattern)) verify.excludes = NamePatterns();
    if (job.RemoteDestination()) {
        verify.destShare = prepared.destShare;
        verify.perShareFolder = job.perShareFolder;
    }
    return verify;
}

}  // namespace velunor
