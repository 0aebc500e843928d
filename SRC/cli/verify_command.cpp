#include "cli/verify_command.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "cli/copy_command.h"
#include "cli/stop_signal.h"
#include "engine/path_forms.h"
#include "engine/verify_walk.h"
#include "log/verify_log.h"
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

int RunVerify(std::vector<CShare>& sources, const std::string& destRoot, CShare* destShare, bool perShareFolder,
              bool compareContent, const std::string& logFolder) {
    VerifyLog log(logFolder, CurrentLogTime(), compareContent);
    CancelFlag cancel{0};
    VerifyTotals totals;
    uint64_t shown = 0;
    const VerifySink sink = [&](const VerifyFinding& finding) {
        const std::string& word = LoadString(VerifyWordId(finding.kind));
        log.Finding(word, finding.path);
        if (!IsDifference(finding.kind)) return;
        if (++shown <= kDifferencesOnStderr) std::fprintf(stderr, "%s : %s\n", word.c_str(), finding.path.c_str());
    };
    {
        const StopWatcher watcher(cancel);
        const bool destConnected = destShare == nullptr || destShare->Connect(false);
        for (CShare& share : sources) {
            if (cancel.load() != 0) break;
            const std::string dest = perShareFolder ? destRoot + "\\" + share.shareName : destRoot;
            log.BeginShare(share.GetRemoteName(), dest);
            VerifyCounts counts;
            if (!destConnected || !share.Connect(false)) {
                sink({VerifyKind::Unreadable, share.GetRemoteName()});
                ++totals.differences;
                continue;
            }
            VerifyTree(share.GetExtendedRemoteName(), ToExtendedPath(dest), compareContent, &cancel, sink, counts);
            share.Disconnect();
            totals.files += counts.filesCompared;
            totals.folders += counts.foldersCompared;
            totals.differences += counts.differences;
            totals.excluded += counts.excluded;
            totals.bytesRead += counts.bytesRead;
        }
        if (destShare && destConnected) destShare->Disconnect();
        totals.stopped = cancel.load() != 0;
    }
    const bool logWritten = log.End(totals, CurrentLogTime());
    if (shown > kDifferencesOnStderr)
        std::fprintf(stderr, "velunor-cli: %llu differences in all; every one is in %s\n",
                     static_cast<unsigned long long>(shown), log.Path().c_str());
    std::printf("%s\n", log.Path().c_str());
    if (totals.stopped) return ExitStopped;
    return totals.differences == 0 && logWritten ? ExitDone : ExitError;
}

}  // namespace velunor::cli
