#include "cli/copy_pass.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "cli/copy_command.h"
#include "cli/progress_display.h"
#include "cli/stop_signal.h"
#include "engine/job/copy_run.h"
#include "platform/message_queue.h"

namespace velunor::cli {

namespace {

using Clock = std::chrono::steady_clock;

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

// Read through the log itself, which is safe while the copy thread still runs.
void TakeLogState(const CopyJob& job, FinishedPass& outcome) {
    if (auto log = job.Log()) {
        outcome.resultLogPath = log->ResultLogPath();
        outcome.summaryLogPath = log->SummaryLogPath();
        outcome.errorListPath = log->ErrorListPath();
        outcome.failedItems = log->Failures().count;
        outcome.logLinesLost = log->LinesLost();
        outcome.summaryWritten = log->SummaryWritten();
    }
}

// The copy thread did not end in time after a stop, or within the grace period
// after a second Ctrl-C: its logs are ended for it and the process leaves.
[[noreturn]] void AbandonPass(CopyJob& job, ProgressDisplay& progress) {
    progress.Finish();
    FinishedPass outcome;
    AbandonStuckRun(job);
    TakeLogState(job, outcome);
    Say("stopped: the running copy did not end in time");
    if (ReportLogLoss(outcome)) std::printf("%s\n", outcome.summaryLogPath.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(outcome.summaryWritten ? ExitStopped : ExitError);
}

}  // namespace

FinishedPass RunPass(CopyJob& job) {
    // File-done messages only feed the counter: read them at each refresh.
    platform::MessageQueue queue({platform::WM_COPY_FILE_DONE});
    job.window = &queue;
    ProgressDisplay progress(stderr);
    uint64_t filesDone = 0;
    bool stopSent = false;
    std::optional<Clock::time_point> hardStopDeadline;
    bool hardStopNoticed = false;
    FinishedPass outcome;
    std::thread copyThread([&job] { CopyThread(job); });
    for (;;) {
        if (!stopSent && StopSignalReceived()) {
            job.RequestStop();
            stopSent = true;
            // Copies end within seconds of a stop; a walk stuck in a request to a
            // server that does not answer must not hold the stop up beyond this.
            hardStopDeadline = Clock::now() + std::chrono::milliseconds(kStopLimitMs);
            progress.Finish();
            Say("stopping: the running copy is cancelled and the logs are finished (a second Ctrl-C stops at once)");
        }
        if (!hardStopNoticed && HardStopRequested()) {
            hardStopNoticed = true;
            const auto graceEnd = Clock::now() + std::chrono::milliseconds(kHardStopGraceMs);
            if (!hardStopDeadline || graceEnd < *hardStopDeadline) hardStopDeadline = graceEnd;
            progress.Finish();
            Say("stopping at once");
        }
        if (hardStopDeadline && Clock::now() >= *hardStopDeadline) AbandonPass(job, progress);
        auto message = queue.Take(100);
        if (message) {
            if (message->message == platform::WM_COPY_FILE_DONE) {
                ++filesDone;
            } else if (message->message == platform::WM_COPY_SHARE_BEGIN && message->wParam < job.sources.size()) {
                progress.SetShare(job.sources[message->wParam].GetRemoteName());
            } else if (message->message == platform::WM_COPY_FINISHED) {
                outcome.cancelled = message->wParam != 0;
                outcome.differences = message->lParam != 0;
                break;
            }
        }
        progress.Update(filesDone, job.bytesCopied.load(), &job.progress);
    }
    copyThread.join();
    progress.Update(filesDone, job.bytesCopied.load(), &job.progress, true);
    progress.Finish();
    outcome.runResult = job.runResult;
    if (const uint64_t unlisted = job.progress.foldersNotListed.load(); unlisted > 0)
        Say(std::to_string(unlisted) + " folder(s) could not be listed: the files in them are in no count, "
            "so the totals of this pass are not the whole share");
    TakeLogState(job, outcome);
    return outcome;
}

bool ReportLogLoss(const FinishedPass& pass) {
    if (pass.logLinesLost) Say("lines were lost: the log folder could not take every line of " + pass.resultLogPath);
    if (!pass.summaryWritten) Say("the summary log " + pass.summaryLogPath + " was not written");
    return pass.summaryWritten;
}

PassEnd CliPassRunner::RunPass(const std::shared_ptr<CopyJob>& job, int, bool) {
    last_ = cli::RunPass(*job);
    everySummaryWritten_ = ReportLogLoss(last_) && everySummaryWritten_;
    return PassEnd{.stopped = last_.cancelled, .differences = last_.differences};
}

bool CliPassRunner::StopConfirmed() { return StopSignalReceived(); }

}  // namespace velunor::cli
