/*
 * Times a running copy and keeps each thread's executors. CopyWatch.Check answers Wait until a
 * stall or a stop request, then TellStop once, then Wait again until the grace time ends in
 * Abandon. The reason noted at TellStop later decides whether the copy counts as failed or
 * cancelled.
 */
#include "engine/copy/copy_executor.h"

#include <algorithm>
#include <vector>

#include "engine/copy/file_copy.h"

namespace velunor {

namespace {
// How often a waiting executor looks at the run's stop request.
constexpr int kStopPollMs = 100;
}  // namespace

CopyWatch::CopyWatch(const CancelFlag* cancelRequested, uint32_t watchdogMs)
    : cancelRequested_(cancelRequested), watchdog_(watchdogMs), lastProgress_(Clock::now()) {}

void CopyWatch::Progressed() { lastProgress_ = Clock::now(); }

CopyWatch::Step CopyWatch::Check() {
    const auto now = Clock::now();
    // Once told to stop, later progress no longer matters: only the grace deadline counts.
    if (told_) return now >= abandonAt_ ? Step::Abandon : Step::Wait;
    const bool stalled = now - lastProgress_ >= watchdog_;
    if (!stalled && cancelRequested_->load() == 0) return Step::Wait;
    // A stall wins over a stop request found in the same check, so the copy ends as an error.
    stalled_ = stalled;
    told_ = true;
    abandonAt_ = now + std::chrono::milliseconds(kAbandonGraceMs);
    return Step::TellStop;
}

int CopyWatch::WaitMs() const {
    const auto now = Clock::now();
    const auto until = told_ ? abandonAt_ : lastProgress_ + watchdog_;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    // Capped so that a stop request is noticed soon: 5000 ms left gives 100, 30 gives 30, and an
    // overdue deadline gives 0.
    return static_cast<int>(std::clamp<long long>(left, 0, kStopPollMs));
}

CopyResult CopyWatch::AbandonedResult(CopyRequest& request) const {
    if (!stalled_) return CopyCancelled;
    request.failure = platform::kStalled;
    return CopyError;
}

CopyResult CopyWatch::Result(CopyResult workerResult, CopyRequest& request) const {
    // Overrides even a worker's CopyDone that arrives after the stall was declared.
    if (stalled_) {
        request.failure = platform::kStalled;
        return CopyError;
    }
    // Only the listed values pass; any other number from the worker becomes CopyError.
    switch (workerResult) {
        case CopyCancelled:
        case CopyDone:
        case CopySkipped:
        case CopyError:
        case CopyEncryptionError:
        case CopyAclError:
            return workerResult;
    }
    return CopyError;
}

namespace {

// One executor of this thread, for runs with these workers and limits.
struct HeldExecutor {
    const WorkerStarter* workers;
    uint32_t watchdogMs;
    uint32_t reconnectLimitMs;
    std::unique_ptr<CopyExecutor> executor;

    bool Serves(const RunContext& context) const {
        return workers == context.workers && watchdogMs == context.copyWatchdogMs &&
               reconnectLimitMs == context.reconnectLimitMs;
    }
};

std::vector<HeldExecutor>& ThisThreadsExecutors() {
    // Held per thread, so the list needs no lock and its executors end with the thread.
    thread_local std::vector<HeldExecutor> held;
    return held;
}

}  // namespace

CopyExecutor& ThisThreadsCopyExecutor(const RunContext& context) {
    auto& held = ThisThreadsExecutors();
    for (HeldExecutor& h : held)
        if (h.Serves(context)) return *h.executor;
    auto executor = NewWorkerCopyExecutor(context);
    // Without the worker program the copies still run, one call at a time in
    // this process: safe, only not side by side.
    if (!executor) executor = NewThreadCopyExecutor(context);
    // The list may move its elements as it grows, but each executor stays at its own heap address,
    // so references returned earlier remain valid.
    held.push_back({context.workers, context.copyWatchdogMs, context.reconnectLimitMs, std::move(executor)});
    return *held.back().executor;
}

void ForgetThisThreadsConnections() {
    for (HeldExecutor& h : ThisThreadsExecutors()) h.executor->ForgetConnections();
}

}  // namespace velunor
