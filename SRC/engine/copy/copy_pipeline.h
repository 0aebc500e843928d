#pragma once
// File copies (and other work for the worker processes, such as content hashes)
// on worker threads while the walk goes on. Every outcome comes back
// to the walking thread in the order the walk queued it, so log lines, counts and
// messages are those of one copy at a time; only the waiting overlaps. How many
// run at once follows the link (see InFlightRule), up to the pipeline's ceiling.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/base/copy_job.h"
#include "engine/base/copy_options.h"
#include "engine/copy/copy_thread_pool.h"
#include "engine/base/copy_types.h"
#include "engine/copy/in_flight_rule.h"

namespace velunor {

class CopyPipeline {
public:
    using CopyDoneFn = std::function<void(const CopyRequest& request, CopyResult copyResult)>;

    // At most `workers` at once; with one (or fewer) every copy and step runs at
    // once on the calling thread. A worker is started only for work that finds every
    // worker busy, and only while the in-flight limit allows one more. `progress` (may
    // be null) is told of each copy as it begins. The workers run on threads of
    // `threads`, kept by the run from pass to pass, or (null) on threads of the
    // pipeline's own; their requests wait for a lost connection up to `reconnectLimitMs`.
    CopyPipeline(int workers, CancelFlag* cancelRequested, CopyProgress* progress,
                 CopyThreadPool* threads = nullptr, uint32_t reconnectLimitMs = platform::kDefaultReconnectLimitMs);
    // Waits for the copies still queued; a stop request makes them end quickly.
    ~CopyPipeline();
    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    // Queues the copy of one file (see CopyOneFile); `done` runs on the calling
    // thread, after everything queued before it. Waits while the queue is full.
    // `options` is read until `done` has run.
    void Copy(CopyRequest request, const std::string& displayPath, const CopyOptions& options, CopyDoneFn done);
    // Queues `work` for a worker thread (or runs it at once with one worker), then
    // `then` on the calling thread after everything queued before it. Work not begun
    // when a stop comes is not run; `then` runs all the same. Waits while the queue is full.
    void Run(std::function<void()> work, std::function<void()> then);
    // Queues `step` to run on the calling thread after everything queued before it.
    void Then(std::function<void()> step);
    // Runs everything queued; returns with the queue empty.
    void Finish();

    bool Parallel() const { return ceiling_ > 1; }
    // The copies allowed in flight now, and the workers started so far.
    int InFlightLimit() const;
    int WorkersStarted() const;

private:
    struct Entry;

    void Queue(std::function<void()> work, std::function<void()> then, uint64_t bytes);
    void Work();
    // Workers to start now (counted as started): work that finds no free worker, within
    // the limit. Called with the lock held; the caller starts them once it is let go.
    int WorkersWanted();
    void StartWorkers(int count);
    // Counts the copy in flight for the progress display while the ticket lives,
    // with the bytes it moves.
    CopyProgress::FileTicket BeginFlight(CopyRequest& request, const std::string& displayPath);
    // Runs the finished entries at the head of the queue; with `wait`, waits
    // for the head until the queue holds fewer than `below` entries.
    void Drain(size_t below);

    CancelFlag* cancelRequested_;
    uint32_t reconnectLimitMs_;
    CopyProgress* progress_;
    CopyThreadPool* threads_ = nullptr;
    int ceiling_ = 0;
    size_t window_ = 0;  // guarded by the mutex, as everything below

    mutable std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable entryDone_;
    std::deque<std::shared_ptr<Entry>> queue_;  // in walk order
    std::deque<std::shared_ptr<Entry>> waiting_;  // copies no worker has taken yet
    bool closing_ = false;
    InFlightRule rule_;
    int limit_ = 0;    // copies allowed in flight now
    int started_ = 0;  // workers started
    int free_ = 0;     // started workers holding no entry
    int busy_ = 0;     // entries being worked on
    int working_ = 0;  // workers still in Work
    std::condition_variable workerEnded_;
    std::unique_ptr<CopyThreadPool> ownThreads_;
};

}  // namespace velunor
