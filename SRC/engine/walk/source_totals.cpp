#include "engine/walk/source_totals.h"

#include <algorithm>

#include "engine/base/tree_count.h"

namespace velunor {

namespace {

// How often the counting thread looks for a stop while the worker counts (the
// destructor also wakes it at once).
constexpr int kStopPollMs = 100;
// How often a held-off count looks whether a copy has ended.
constexpr std::chrono::milliseconds kStartPoll{50};

}  // namespace

SourceTotals::SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress)
    : SourceTotals(shares, progress, NamePatterns()) {}

SourceTotals::SourceTotals(const std::vector<CShare>& shares, CopyProgress& progress, const NamePatterns& excludes,
                           const RunContext& context, std::chrono::milliseconds holdOff,
                           bool destinationIgnoresCase)
    : excludes_(excludes),
      destinationIgnoresCase_(destinationIgnoresCase),
      progress_(progress),
      reconnectLimitMs_(context.reconnectLimitMs),
      holdOff_(holdOff),
      worker_(*context.workers) {
    for (const CShare& share : shares) {
        roots_.push_back(share.GetExtendedRemoteName());
        connections_.emplace_back(share.GetRemoteName(), platform::Credentials{share.userName, share.password});
    }
    progress_.totalFiles = 0;
    progress_.totalBytes = 0;
    progress_.totalsKnown = false;
    thread_ = std::thread([this] { Run(); });
}

SourceTotals::~SourceTotals() {
    stop_.store(1);
    {
        const std::lock_guard lock(startMutex_);
    }
    startWake_.notify_all();
    // Wakes a thread waiting for the count's next frame now, not at its next look
    // for a stop: a short pass would end waiting for it.
    worker_.Wake();
    thread_.join();
}

void SourceTotals::Publish(const TreeCount& count, bool finished) {
    progress_.totalFiles = count.files;
    progress_.totalBytes = count.bytes;
    if (finished) progress_.totalsKnown = true;
}

bool SourceTotals::AwaitStart() {
    const auto until = std::chrono::steady_clock::now() + holdOff_;
    std::unique_lock lock(startMutex_);
    while (stop_.load() == 0 && progress_.filesCopied.load() + progress_.filesFailed.load() == 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) break;
        startWake_.wait_until(lock, std::min(until, now + kStartPoll));
    }
    return stop_.load() == 0;
}

void SourceTotals::Run() {
    if (!AwaitStart()) return;
    if (CountInWorker()) return;
    CountHere();
}

bool SourceTotals::CountInWorker() {
    // The count's process ends with the count, on every way out.
    struct StopAtEnd {
        WorkerChannel& worker;
        ~StopAtEnd() { worker.Stop(); }
    } stopAtEnd{worker_};
    if (!worker_.Start()) return false;
    if (stop_.load() != 0) return true;
    // The shares' own accounts too: the run connects each share only when it reaches it.
    if (!worker_.Setup(CurrentWorkerSetup(reconnectLimitMs_, connections_)) ||
        !worker_.Send(WorkerCount{roots_, excludes_.Texts(), destinationIgnoresCase_}))
        return false;
    const WorkerChannel::Rules rules{
        [] { return kStopPollMs; },
        [this] { return stop_.load() != 0 ? WorkerChannel::Next::Abandon : WorkerChannel::Next::Wait; },
        nullptr,
    };
    while (stop_.load() == 0) {
        WorkerCounted counted;
        // A worker that died leaves the totals unknown: the pass goes on without them.
        if (worker_.Await(counted, rules) != WorkerChannel::Ending::Answered) return true;
        Publish(counted.count, counted.finished);
        if (counted.finished) return true;
    }
    return true;
}

void SourceTotals::CountHere() {
    TreeCount count;
    for (const std::string& root : roots_)
        if (!CountTree(root, &stop_, count, [this](const TreeCount& soFar) { Publish(soFar, false); },
                       CountRules{&excludes_, destinationIgnoresCase_}))
            return;
    Publish(count, true);
}

}  // namespace velunor
