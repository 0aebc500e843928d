#include "engine/job/job_run.h"

#include "engine/copy/copy_thread_pool.h"
#include "log/log_names.h"
#include "log/log_time.h"
#include "res/strings.h"

namespace velunor {

void AbandonStuckRun(CopyJob& job) {
    if (auto log = job.Log()) log->EndRun(LoadString(IDS_RUN_CANCELLED), CurrentLogTime());
    job.runResult = 2;
}

void FillCopyJob(const JobDescription& job, const PreparedJob& prepared, CopyJob& record) {
    record.sources = job.sources;
    record.destRoot = job.DestRoot();
    record.forceFullCopy = job.forceFullCopy ? 1 : 0;
    record.copyAcl = job.copyAcl ? 1 : 0;
    record.recordCopiedFiles = job.recordCopiedFiles ? 1 : 0;
    record.preview = job.preview ? 1 : 0;
    record.sourceSmb1 = job.sourceSmb1 ? 1 : 0;
    record.mirror = job.mirror ? 1 : 0;
    record.maxDelete = job.maxDelete.value_or(-1);
    record.excludePatterns = job.excludePatterns;
    record.folderTimes = job.folderTimes ? 1 : 0;
    record.bandwidthLimit = job.bandwidthLimit;
    record.parallelCopies = job.parallelCopies;
    record.reconnectMinutes = job.reconnectMinutes;
    record.logFolder = job.logFolder;
    record.skippedSources = job.skippedShares;
    // A copy to a folder on this machine always makes one folder per source share.
    if (job.RemoteDestination()) {
        record.destHost = job.destHost;
        record.destUser = prepared.destShare.userName;
        record.destPassword = prepared.destShare.password;
        record.perShareFolder = job.perShareFolder ? 1 : 0;
    }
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
        pass.stopped = end.stopped || record->runResult == 2;
        pass.stopCameLate = end.stopCameLate && record->runResult != 2;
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
