#pragma once
// The passes of one job, for every front end: a pass, the repeat rule, the pass limit
// and the stop. The front end runs each pass its own way (behind a dialog, or with a
// terminal display) and reports what it ended with; this decides whether another runs.
#include <cstdint>
#include <functional>

#include "engine/base/copy_job.h"
#include "engine/base/run_result.h"
#include "log/failure_set.h"

namespace velunor {

// Passes a repeating job runs at most unless told otherwise: an unattended job must
// end even while a file fails in every pass.
inline constexpr int kDefaultMaxPasses = 10;

// What one pass ended with.
struct PassReport {
    RunResult runResult = RunResult::Done;
    bool stopped = false;       // the pass was stopped, or a stop was confirmed during it
    bool differences = false;   // it copied, created or failed on something
    // A stop was asked for, but the pass ended before it took effect: its own result
    // stands, and no further pass starts.
    bool stopCameLate = false;
    uint64_t filesCopied = 0;
    uint64_t filesSkipped = 0;
    uint64_t filesFailed = 0;
    uint64_t foldersNotListed = 0;  // listings that failed: their contents are in no count
    uint64_t bytesCopied = 0;
    // What a mirror removed (a preview: would remove).
    uint64_t filesRemoved = 0;
    uint64_t foldersRemoved = 0;
    FailureSet failures;        // the items it logged as failed
};

// What a finished pass of `job` counted and failed on; whether it was stopped and
// found differences is the front end's to fill in.
PassReport CountsOfPass(const CopyJob& job);

// Why the passes ended.
enum class PassesEnd {
    Once,           // no repetition was asked for
    NoDifferences,  // the last pass found nothing to do
    Stopped,        // a stop was confirmed
    SameFailures,   // the last pass copied nothing and failed on the previous pass's items
    PassLimit,      // the limit was reached while differences remained
    FinishedBeforeStop,  // a stop came as the last pass was ending: it finished, no more run
};

struct PassSeries {
    PassesEnd end = PassesEnd::Once;
    int passes = 0;
    PassReport last;
    uint64_t totalFilesCopied = 0;  // over all passes
    uint64_t totalBytesCopied = 0;
    uint64_t totalFilesRemoved = 0;
    uint64_t totalFoldersRemoved = 0;

    // How the job ended: the last pass's result, except after a stop confirmed once
    // that pass had ended.
    RunResult Outcome() const { return end == PassesEnd::Stopped ? RunResult::Stopped : last.runResult; }
};

struct RepeatSettings {
    bool repeat = false;
    int maxPasses = kDefaultMaxPasses;  // at least 1
};

// Runs one pass; its argument is the pass's number, from 1.
using RunOnePass = std::function<PassReport(int passNumber)>;
// True once a stop has been confirmed (may be empty).
using StopConfirmed = std::function<bool()>;

// Runs the first pass, then further passes while repetition was asked for, the last pass
// found differences, did not stay on the same failures and the limit allows; a stop
// confirmed at any moment ends them.
PassSeries RunPasses(const RepeatSettings& settings, const RunOnePass& runPass, const StopConfirmed& stopConfirmed);

}  // namespace velunor
