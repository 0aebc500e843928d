#pragma once
// Counts what a pass's sources hold while the pass copies them, so its progress
// can be shown as a share of the whole. The count runs in a file worker of its
// own (on its own thread when none can start): it never takes the walk's
// client, so it never delays the copy's own requests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/base/copy_progress.h"
#include "engine/base/copy_types.h"
#include "engine/base/name_patterns.h"
#include "engine/base/tree_count.h"
#include "engine/workers/run_context.h"
#include "engine/workers/worker_channel.h"
#include "net/share.h"
#include "platform/connection_table.h"

namespace velunor {

class SourceTotals {
public:
    // Starts counting the shares in order; the counts land in progress.totalFiles
    // and totalBytes as they grow, and totalsKnown is set once every share is counted.
    SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress);
    // The same without what `excludes` leaves out, as the copy leaves it out, and
    // with the destination's way of comparing names for its refusals (CountRules).
    // Its worker comes from `context`. With a `holdOff`, the count begins only once a
    // copy of the pass has ended (progress counts it copied or failed) or the hold-off
    // has gone by: a pass that copies nothing and ends sooner lists its sources once,
    // not twice, and a time left needs some seconds of the pass anyway.
    SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress, const NamePatterns& excludes,
                 const RunContext& context = UsersRunContext(),
                 std::chrono::milliseconds holdOff = std::chrono::milliseconds(0), bool destinationIgnoresCase = false);
    // Stops a count still running (its process is killed) and waits for its thread.
    ~SourceTotals();
    SourceTotals(const SourceTotals&) = delete;
    SourceTotals& operator=(const SourceTotals&) = delete;

private:
    void Run();
    // False when a stop came first.
    bool AwaitStart();
    // True when a file worker did the count (or was stopped doing it).
    bool CountInWorker();
    void CountHere();
    void Publish(const TreeCount& count, bool finished);

    std::vector<std::string> roots_;
    NamePatterns excludes_;
    bool destinationIgnoresCase_;
    std::vector<std::pair<std::string, platform::Credentials>> connections_;
    CopyProgress& progress_;
    uint32_t reconnectLimitMs_;
    CancelFlag stop_{0};
    std::chrono::milliseconds holdOff_{0};
    // Wakes AwaitStart for a stop.
    std::mutex startMutex_;
    std::condition_variable startWake_;
    // The count's process while the thread counts there; woken by the destructor.
    WorkerChannel worker_;
    std::thread thread_;
};

}  // namespace velunor
