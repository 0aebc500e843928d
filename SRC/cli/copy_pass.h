#pragma once
// One copy pass of velunor-cli: the copy thread runs it while this thread draws
// progress and turns stop signals into the stop request.
#include <cstdint>
#include <string>

#include "engine/copy_job.h"

namespace velunor::cli {

struct PassOutcome {
    bool cancelled = false;
    bool differences = false;
    int runResult = 0;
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
// A stop ends the pass within this time, whatever the copy thread is waiting for.
inline constexpr int kStopLimitMs = 8000;

PassOutcome RunPass(CopyJob& job);

// Says on stderr what the pass's log lost. True when its summary log was written.
bool ReportLogLoss(const PassOutcome& pass);

}  // namespace velunor::cli
