/*
 * Verifies each of a job's shares in turn against its destination folder, writing findings to a
 * log and adding up the counts. VerifyTree does the comparing and reports through one sink, which
 * logs a finding before passing it on. The destination is connected once around all shares, each
 * source only for its own turn.
 */
#include "engine/verify/verify_run.h"

#include "engine/base/path_forms.h"
#include "res/strings.h"

namespace velunor {

VerifyRunResult RunVerifyJob(const VerifyJob& job, CancelFlag& cancel, const VerifySink& onFinding,
                             std::atomic<uint64_t>* filesSeen) {
    VerifyLog log(job.logFolder, CurrentLogTime(), job.compareContent);
    VerifyRunResult result;
    VerifyTotals& totals = result.totals;
    const VerifySink sink = [&](const VerifyFinding& finding) {
        log.Finding(LoadString(VerifyWordId(finding.kind)), finding.path);
        if (onFinding) onFinding(finding);
    };
    // Points into `job`, which must stay unchanged for the whole run.
    const VerifySettings settings{.compareContent = job.compareContent,
                                  .parallel = job.parallel,
                                  .filesSeen = filesSeen,
                                  .excludes = job.excludes.Empty() ? nullptr : &job.excludes};
    totals.excluding = !job.excludes.Empty();
    std::optional<CShare> dest = job.destShare;
    // A job without a remote destination counts as connected.
    const bool destConnected = !dest || dest->Connect(false);
    for (CShare share : job.sources) {
        if (cancel.load() != 0) break;
        const std::string destFolder = job.perShareFolder ? JoinPath(job.destRoot, share.shareName) : job.destRoot;
        log.BeginShare(share.GetRemoteName(), destFolder);
        // With the destination unreachable no source is connected, and each share gives one
        // Unreadable finding, counted here because VerifyTree does not run.
        if (!destConnected || !share.Connect(false)) {
            sink({VerifyKind::Unreadable, share.GetRemoteName()});
            ++totals.differences;
            continue;
        }
        VerifyCounts counts;
        VerifyTree(share.GetExtendedRemoteName(), ToExtendedPath(destFolder), settings, &cancel, sink, counts);
        share.Disconnect();
        totals.files += counts.filesCompared;
        totals.folders += counts.foldersCompared;
        totals.differences += counts.differences;
        totals.excluded += counts.excluded;
        totals.leftOut += counts.leftOut;
        totals.bytesRead += counts.bytesRead;
    }
    if (dest && destConnected) dest->Disconnect();
    // Also true when the cancel came after the last share was done.
    totals.stopped = cancel.load() != 0;
    result.logWritten = log.End(totals, CurrentLogTime());
    result.logPath = log.Path();
    return result;
}

}  // namespace velunor
