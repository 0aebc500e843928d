#include "cli/verify_command.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/copy_command.h"
#include "cli/stop_signal.h"
#include "res/strings.h"

namespace velunor::cli {

namespace {

// As many as a terminal shows at once; the log holds them all.
constexpr uint64_t kDifferencesOnStderr = 20;

// Turns a stop signal into the walk's cancel flag while a verify runs.
class StopWatcher {
public:
    explicit StopWatcher(CancelFlag& cancel)
        : thread_([this, &cancel] {
              while (!done_.load()) {
                  if (StopSignalReceived()) cancel.store(1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~StopWatcher() {
        done_.store(true);
        thread_.join();
    }
    StopWatcher(const StopWatcher&) = delete;
    StopWatcher& operator=(const StopWatcher&) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

int RunVerify(VerifyJob job) {
    CancelFlag cancel{0};
    uint64_t shown = 0;
    const VerifySink toStderr = [&](const VerifyFinding& finding) {
        if (!IsDifference(finding.kind)) return;
        if (++shown <= kDifferencesOnStderr)
            std::fprintf(stderr, "%s : %s\n", LoadString(VerifyWordId(finding.kind)).c_str(), finding.path.c_str());
    };
    VerifyRunResult run;
    {
        const StopWatcher watcher(cancel);
        run = RunVerifyJob(job, cancel, toStderr);
    }
    if (shown > kDifferencesOnStderr)
        std::fprintf(stderr, "velunor-cli: %llu differences in all; every one is in %s\n",
                     static_cast<unsigned long long>(shown), run.logPath.c_str());
    std::printf("%s\n", run.logPath.c_str());
    if (run.totals.stopped) return ExitStopped;
    return run.totals.differences == 0 && run.logWritten ? ExitDone : ExitError;
}

}  // namespace velunor::cli
