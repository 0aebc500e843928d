#include "engine/job/copy_run.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <optional>
#include <memory>

#include "engine/acl/acl_editing.h"
#include "engine/copy/byte_rate.h"
#include "engine/copy/copy_pipeline.h"
#include "engine/copy/failure_reasons.h"
#include "engine/walk/listing_prefetch.h"
#include "engine/base/name_patterns.h"
#include "engine/base/path_forms.h"
#include "engine/walk/source_totals.h"
#include "engine/walk/tree_walk.h"
#include "log/copy_run_log.h"
#include "log/log_file.h"
#include "log/log_vocabulary.h"
#include "net/host_names.h"
#include "net/smb1_source.h"
#include "platform/rate_limit.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

// Folders listed at once ahead of the walk (never more than the copies the job allows).
constexpr int kListingProcesses = 4;
// The sources' totals wait this long for the pass's first copy to end: one that copies
// nothing and is done by then lists its sources once (no time left shows before 3 s).
constexpr std::chrono::milliseconds kTotalsHoldOff{2000};

void Post(CopyJob& job, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (job.window) job.window->post(message, wParam, lParam);
}

// "2 回目 (最大 10 回)": which pass of a repeating job this is.
std::string JobPassText(int passNumber, int maxPasses) {
    return FormatString(IDS_LOG_PASS_VALUE, std::to_string(passNumber), std::to_string(maxPasses));
}

const std::string& RunWord(RunResult runResult) {
    if (runResult == RunResult::Done) return LoadString(IDS_RUN_DONE);
    if (runResult == RunResult::Stopped) return LoadString(IDS_RUN_CANCELLED);
    return LoadString(IDS_RUN_ERROR);
}

}  // namespace

uint32_t CopyThread(CopyJob& job) {
    ForgetKnownAccounts();
    RunContext context = ContextOr(job.context);
    // A server that restarts or a connection that drops is waited for, so a NAS
    // that reboots for a minute costs a minute, not the night.
    context.reconnectLimitMs = job.reconnectMinutes * 60u * 1000u;
    platform::ForgetOutages();
    platform::ReconnectScope reconnect(&job.cancelRequested, {}, context.reconnectLimitMs);
    // The front ends refuse a malformed pattern before anything starts; one that gets
    // here all the same ends the pass before it copies, so that nothing it was meant
    // to leave out is copied or removed.
    NamePatterns excludes;
    PatternError badPattern;
    const bool patternsValid = NamePatterns::Parse(job.excludePatterns, excludes, badPattern);
    LogCtrl logCtrl = BuildCopyRunLogCtrl(job.recordCopiedFiles, job.preview, job.mirror);
    if (!job.excludePatterns.empty()) logCtrl.SetExcludedLabel(LoadString(IDS_LABEL_EXCLUDED));
    auto sharedLog = std::make_shared<LogFile>(job.logFolder, LoadString(IDS_LOG_STEM), logCtrl);
    LogFile& log = *sharedLog;
    job.PublishLog(sharedLog);
    log.SetSkippedSources(job.skippedSources);
    if (job.bandwidthLimit != 0)
        log.SetBandwidthLimit(FormatString(IDS_LOG_BANDWIDTH_VALUE, MegabytesText(job.bandwidthLimit),
                                           std::to_string(job.bandwidthLimit)));
    if (job.passNumber > 0) log.SetJobPass(JobPassText(job.passNumber, job.maxPasses), job.jobFirstLog);
    log.BeginRun(LoadString(job.forceFullCopy ? IDS_ON : IDS_OFF), job.destination.Root(), CurrentLogTime());
    job.resultLogPath = log.ResultLogPath();
    job.summaryLogPath = log.SummaryLogPath();
    job.errorListPath = log.ErrorListPath();

    if (!patternsValid) {
        log.EndRun(LoadString(IDS_RUN_ERROR), CurrentLogTime());
        job.runResult = RunResult::Failed;
        Post(job, platform::WM_COPY_FINISHED, 0, 0);
        return 0;
    }

    // The run connects a destination share only under an account of its own.
    const bool remoteDest = job.destination.IsShare() && !job.destination.share.userName.empty();
    CShare dest;
    if (remoteDest) {
        dest = job.destination.share;
        if (platform::WithReconnect(dest.host, [&dest] { return dest.TryConnect(true); }) != platform::kSuccess) {
            log.EndRun(LoadString(IDS_RUN_ERROR), CurrentLogTime());
            job.runResult = RunResult::Failed;
            Post(job, platform::WM_COPY_FINISHED, 0, 0);
            return 0;
        }
        // Before the workers write their first descriptors: they would wait for the server.
        if (!job.preview && job.copyAcl) platform::Network().PrepareAttributeWrites(dest.GetRemoteName());
    }

    RunResult runResult = RunResult::Done;
    int32_t differencesFound = 0;
    // SMB1 for the source hosts when asked for, never for the destination's.
    std::list<Smb1SourceHost> smb1;
    for (const CShare& source : job.sources) {
        smb1.emplace_back(source.host, job.sourceSmb1 && !IsSameHost(source.host, job.destination.Host()));
    }
    // Held for the pass: the owner may let go of the run's threads meanwhile.
    const std::shared_ptr<CopyThreadPool> copyThreads = job.copyThreads;
    CopyPipeline pipeline(job.parallelCopies, &job.cancelRequested, &job.progress, copyThreads.get(),
                          context.reconnectLimitMs);
    // Counted beside the copy, for a percentage and a time left; stopped with the run.
    SourceTotals totals(job.sources, job.progress, excludes, context, kTotalsHoldOff,
                        platform::Files().NamesIgnoreCase(ToExtendedPath(job.destination.Root())));
    // Folders listed ahead of the walk, on their own connections, for every share of the pass.
    std::optional<ListingPrefetch> prefetch;
    if (context.listAhead && !job.sources.empty()) {
        std::vector<std::pair<std::string, platform::Credentials>> connections;
        for (const CShare& source : job.sources)
            connections.emplace_back(source.GetRemoteName(), platform::Credentials{source.userName, source.password});
        prefetch.emplace(std::min(job.parallelCopies, kListingProcesses), std::move(connections), &job.cancelRequested,
                         *context.workers);
    }
    // Every copy of the pass, here or in a worker, keeps to the one schedule.
    const platform::CopyRateLimitScope rateLimit(job.bandwidthLimit, job.parallelCopies);
    CopyOptions options = job.Options();
    options.context = &context;
    if (!excludes.Empty()) options.excludes = &excludes;
    // --max-delete holds for the run, over all its shares.
    RemovalBudget removals{.limit = job.maxDelete};
    const WalkSinks sinks{.stopEvent = job.stopEvent,
                          .cancelRequested = &job.cancelRequested,
                          .differencesFound = &differencesFound,
                          .window = job.window,
                          .log = log,
                          .bytesCopied = &job.bytesCopied,
                          .progress = &job.progress,
                          .pipeline = &pipeline,
                          .prefetch = prefetch ? &*prefetch : nullptr,
                          .removals = &removals};
    for (size_t i = 0; i < job.sources.size(); ++i) {
        if (job.stopEvent.Wait(0)) {
            runResult = RunResult::Stopped;
            break;
        }
        Post(job, platform::WM_COPY_SHARE_BEGIN, i, 0);
        CShare share = job.sources[i];
        log.BeginSource(share.GetRemoteName());
        // A host that restarts at this moment is waited for, as any request of the run.
        // No probe listing: the walk lists the share's root next, and a root it
        // cannot list is an error of that folder.
        if (platform::WithReconnect(share.host, [&share] { return share.TryConnect(false); }) != platform::kSuccess) {
            runResult = RunResult::Failed;
            ++job.progress.foldersNotListed;
            log.LogItem(CategoryFolder, StatusError, share.GetRemoteName(), "",
                        Failure(FailedPart::Folder, IDS_REASON_SHARE_REFUSED));
            continue;
        }
        const std::string destSubPath =
            job.perShareFolder ? JoinPath(std::string(), share.shareName) : std::string();
        const WalkResult walked = WalkTree(options, share, "", destSubPath, sinks);
        share.Disconnect();
        if (walked == WalkCancelled) {
            runResult = RunResult::Stopped;
            break;
        }
        if (walked == WalkFailure) runResult = RunResult::Failed;
    }

    if (remoteDest) dest.Disconnect();
    log.EndRun(RunWord(runResult), CurrentLogTime());
    job.runResult = runResult;
    Post(job, platform::WM_COPY_FINISHED, runResult == RunResult::Stopped ? 1 : 0, differencesFound);
    return 0;
}

}  // namespace velunor
