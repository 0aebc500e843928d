#include "engine/job/job_run.h"

#include "engine/copy/copy_thread_pool.h"
#include "log/log_names.h"
#include "log/log_time.h"
#include "res/strings.h"

namespace velunor {

void AbandonStuckRun(CopyJob& job) {
    if (auto log = job.Log()) log->EndRun(LoadString(IDS_RUN_CANCELLED), CurrentLogTime());
    job.runResult = RunResult::Stopped;
}

void FillCopyJob(const JobDescription& job, const PreparedJob& prepared, CopyJob& record) {
    // The settings as the job states them; below, what a pass takes otherwise.
    static_cast<JobSettings&>(record) = job;
    record.sources = job.sources;
    // The destination's account is the one the checks ended with.
    record.destination = job.RemoteDestination()
                             ? Destination::OnShare(MakeShare(job.destHost, job.destShare, prepared.destShare.userName,
                                                              prepared.destShare.password))
                             : Destination::LocalFolder(job.destDir);
    // A copy to a folder on this machine always makes one folder per source share.
    record.perShareFolder = job.perShareFolder || !job.RemoteDestination();
    record.maxDelete = job.maxDelete.value_or(-1);
    record.skippedSources = job.skippedShares;
}

JobReport RunJob(const JobDescription& job, PreparedJob& prepared, PassRunner& runner) {
    JobReport report;
    std::string firstLogName;
    const bool repeating = job.repeat.repeat;
    // One set of copying threads, and so of worker processes, for every pass; let go
    // before the front end shows the outcome, which may stay on screen for hours.
    const auto copyThreads = std::make_shared<CopyThreadPool>();
    const auto runPass = [&](int passNumber) {
        const auto record = std::make_shared<CopyJob>();
        FillCopyJob(job, prepared, *record);
        record->copyThreads = copyThreads;
        if (repeating && runner.NumbersPasses()) {
            record->passNumber = passNumber;
            record->maxPasses = job.repeat.maxPasses;
            record->jobFirstLog = firstLogName;
        }
        const PassEnd end = runner.RunPass(record, passNumber, repeating);
        PassReport pass = CountsOfPass(*record);
        // A stop the pass's end overtook changes none of its results: only no pass follows.
        pass.stopped = end.stopped || record->runResult == RunResult::Stopped;
        pass.stopCameLate = end.stopCameLate && record->runResult != RunResult::Stopped;
        pass.differences = end.differences;
        if (passNumber == 1) firstLogName = FileNameOf(record->resultLogPath);
        report.resultLogPath = record->resultLogPath;
        report.summaryLogPath = record->summaryLogPath;
        report.errorListPath = record->errorListPath;
        return pass;
    };
    report.series = RunPasses(job.repeat, runPass, [&runner] { return runner.StopConfirmed(); });
    // The outcome may stay on screen for hours: the destination is free meanwhile.
    prepared.claim.reset();
    return report;
}

}  // namespace velunor
