#pragma once
// One copy pass of velunor-cli: the copy thread runs it while this thread draws
// progress and turns stop signals into the stop request.
#include <cstdint>
#include <string>

#include "engine/base/copy_job.h"
#include "engine/job/job_run.h"
#include "engine/base/run_result.h"

namespace velunor::cli {

struct FinishedPass {
    bool cancelled = false;
    bool differences = false;
    RunResult runResult = RunResult::Done;
    std::string resultLogPath;
    std::string summaryLogPath;
    std::string errorListPath;
    uint64_t failedItems = 0;  // items logged as errors, each a line of the error list
    // What the log writer could not write.
    bool logLinesLost = false;
    bool summaryWritten = false;
};

// A second Ctrl-C gives the copy thread this long to cancel the running copy
// (which removes its temporary file) and finish the logs itself. A thread stuck
// in a stalled SMB request does not get longer: the logs are ended for it and
// the process exits with ExitStopped.
inline constexpr int kHardStopGraceMs = 5000;

FinishedPass RunPass(CopyJob& job);

// Says on stderr what the pass's log lost. True when its summary log was written.
bool ReportLogLoss(const FinishedPass& pass);

// The passes of a job with the terminal display; a stop signal stops the job.
class CliPassRunner : public PassRunner {
public:
    PassEnd RunPass(const std::shared_ptr<CopyJob>& job, int passNumber, bool repeating) override;
    bool StopConfirmed() override;
    // Each pass's logs stand alone.
    bool NumbersPasses() const override { return false; }

    const FinishedPass& LastPass() const { return last_; }
    bool EverySummaryWritten() const { return everySummaryWritten_; }

private:
    FinishedPass last_;
    bool everySummaryWritten_ = true;
};

}  // namespace velunor::cli
