#include "engine/job_preparation.h"

#include "engine/owner_right.h"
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

}  // namespace

JobCheckResult PrepareJob(JobDescription& job, JobQuestions& questions, PreparedJob& prepared) {
    const bool remote = job.RemoteDestination();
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
    if (job.RemoteDestination()) {
        verify.destShare = prepared.destShare;
        verify.perShareFolder = job.perShareFolder;
    }
    return verify;
}

}  // namespace velunor
