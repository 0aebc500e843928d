#pragma once
// Runs copy passes the way the front ends do and collects what they report.
#include <string>
#include <vector>

#include "engine/base/copy_job.h"
#include "engine/result_printing.h"
#include "platform/message_queue.h"

namespace velunor::test {

struct PassReport {
    std::vector<platform::PostedMessage> messages;
    bool cancelled = false;
    bool differences = false;
    RunResult runResult = RunResult::Failed;  // the job's, once its thread has ended
    std::string resultLog;   // contents
    std::string summaryLog;  // contents
    std::string errorList;   // contents; empty when no item failed
    size_t Count(uint32_t message) const;
};

// Runs CopyThread on its own thread for `job` and waits for WM_COPY_FINISHED.
// `onMessage`, when set, sees every message as it arrives (e.g. to stop the run).
PassReport RunPass(CopyJob& job,
                   const std::function<void(const platform::PostedMessage&, CopyJob&)>& onMessage = nullptr);

std::string ReadWholeFile(const std::string& path);

// A log's text without the lines that hold the start and end times and the
// duration, for comparing two runs.
std::string WithoutTimes(const std::string& log);

// Points the job at the test destination: share "backup" on 127.0.0.3 as fsuser,
// or the local folder `localRoot`.
void AimAtDestination(CopyJob& job, bool remote, const std::string& localRoot);

// A share record with its account, as the front ends build one.
CShare Share(const std::string& host, const std::string& name, const std::string& user,
             const std::string& password);

}  // namespace velunor::test
