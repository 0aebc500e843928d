#pragma once
// The passes of a checked job, for every front end: each pass's job record, the copying
// threads the passes share, the repeat rule and what the job ended with. The front end
// runs each pass its own way (behind a dialog, or with a terminal display) through
// PassRunner.
#include <memory>
#include <string>

#include "engine/base/copy_job.h"
#include "engine/job/job_description.h"
#include "engine/job/job_preparation.h"
#include "engine/job/pass_loop.h"

namespace velunor {

// A stop ends the pass within this time, whatever the copy thread is waiting for.
inline constexpr int kStopLimitMs = 8000;

// For a run whose thread did not end in time after a stop: it is blocked in a request
// that only the server or the client's time-out can end. Ends its logs for it ("中止")
// and marks the run stopped; the temporary file of that one copy, if the server never
// answers again, is removed by the next pass.
void AbandonStuckRun(CopyJob& job);

// How a pass ended, as its front end saw it.
struct PassEnd {
    bool stopped = false;       // a stop was confirmed during the pass
    bool stopCameLate = false;  // a stop was confirmed once the pass was already ending
    bool differences = false;   // it copied, created or failed on something
};

class PassRunner {
public:
    virtual ~PassRunner() = default;
    // Runs the pass `job` describes until it ends. `repeating`: a pass of a job that may
    // run more than one.
    virtual PassEnd RunPass(const std::shared_ptr<CopyJob>& job, int passNumber, bool repeating) = 0;
    // True once a stop has been confirmed outside any pass.
    virtual bool StopConfirmed() { return false; }
    // True when the logs of a repeating job name each pass and the job's first log.
    virtual bool NumbersPasses() const = 0;
};

struct JobReport {
    PassSeries series;
    // The logs of the last pass.
    std::string resultLogPath;
    std::string summaryLogPath;
    std::string errorListPath;
};

// The job record of one pass of `job`.
void FillCopyJob(const JobDescription& job, const PreparedJob& prepared, CopyJob& record);

// Runs the passes of a checked job and then lets go of its destination.
JobReport RunJob(const JobDescription& job, PreparedJob& prepared, PassRunner& runner);
inline JobReport RunJob(const JobDescription& job, PreparedJob&& prepared, PassRunner& runner) {
    return RunJob(job, prepared, runner);
}

}  // namespace velunor
