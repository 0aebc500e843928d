#pragma once
// The job record of one copy pass and the fields that control its run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/copy_options.h"
#include "engine/base/copy_progress.h"
#include "engine/base/copy_types.h"
#include "engine/base/destination.h"
#include "engine/base/job_settings.h"
#include "engine/base/run_result.h"
#include "log/log_file.h"
#include "net/share.h"
#include "platform/events.h"
#include "platform/messages.h"
#include "platform/reconnect.h"

namespace velunor {

class CopyThreadPool;
struct RunContext;

// The job's settings (JobSettings) with what this pass copies, where to, and its run.
struct CopyJob : JobSettings {
    // Filled by whoever starts the pass; the copy thread only reads them.
    std::vector<CShare> sources;
    Destination destination;
    int64_t maxDelete = -1;     // removals a run makes at most; -1: no limit
    // A pass of a job that repeats: its number (from 1), the job's pass limit and the
    // file name of the job's first result log (empty for the first pass: its own). The
    // logs say so, so that the passes of one job read as one. 0: a job of one pass.
    int passNumber = 0;
    int maxPasses = 0;
    std::string jobFirstLog;
    // Shares of the job left out before the run (skipped at the access check): the
    // summary log names them, so a job that leaves one out never reads as whole.
    std::vector<std::string> skippedSources;
    // The copying threads, and so the worker processes, of the passes of one run;
    // null: the pass starts and ends its own.
    std::shared_ptr<CopyThreadPool> copyThreads;
    // Where the pass's file work runs and what watches it (null: as for users,
    // see run_context.h); outlives the pass.
    const RunContext* context = nullptr;

    // Run control, shared with the owner of the pass.
    CancelFlag cancelRequested{0};
    platform::Event stopEvent{platform::Event::ResetMode::Auto};
    // Receives WM_COPY_SHARE_BEGIN, WM_COPY_FILE_DONE and WM_COPY_FINISHED.
    platform::MessageTarget* window = nullptr;
    // Bytes moved so far, for progress displays.
    std::atomic<uint64_t> bytesCopied{0};
    // The file being copied and the outcomes so far, for progress displays.
    CopyProgress progress;
    // Set by the run before it posts WM_COPY_FINISHED: the logs it wrote and its result.
    std::string resultLogPath;
    std::string summaryLogPath;
    std::string errorListPath;  // holds a line per failed item; absent when none failed
    RunResult runResult = RunResult::Done;

    // The settings every folder and file of the pass reads.
    CopyOptions Options() const {
        return CopyOptions{.forceFullCopy = forceFullCopy,
                           .copyAcl = copyAcl,
                           .targetSystem = destination.Host(),
                           .destRoot = destination.Root(),
                           .preview = preview,
                           .mirror = mirror,
                           .folderTimes = folderTimes,
                           .context = context};
    }

    // The stop request: what the "中止" button and Ctrl-C do.
    void RequestStop() {
        cancelRequested.store(1);
        stopEvent.Set();
    }

    // The run's log, once the copy thread has built it (null before). The owner
    // of the pass reads from it what was lost, and may end it for a run whose
    // thread cannot end by itself.
    std::shared_ptr<LogFile> Log() const {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    void PublishLog(std::shared_ptr<LogFile> log) {
        std::lock_guard lock(logMutex_);
        log_ = std::move(log);
    }

private:
    mutable std::mutex logMutex_;
    std::shared_ptr<LogFile> log_;
};

}  // namespace velunor
