#pragma once
// File copies (and other work for the worker processes, such as content hashes)
// on worker threads while the walk goes on. Every outcome comes back
// to the walking thread in the order the walk queued it, so log lines, counts and
// messages are those of one copy at a time; only the waiting overlaps.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/copy_job.h"
#include "engine/copy_options.h"
#include "engine/copy_thread_pool.h"
#include "engine/copy_types.h"

namespace velunor {

class CopyPipeline {
public:
    using CopyDoneFn = std::function<void(const CopyRequest& request, int copyResult)>;

    // With one worker (or fewer) every copy and step runs at once on the calling
    // thread. `progress` (may be null) is told of each copy as it begins. The
    // workers run on threads of `threads`, kept by the run from pass to pass, or
    // (null) on threads of the pipeline's own.
    CopyPipeline(int workers, CancelFlag* cancelRequested, CopyProgress* progress,
                 CopyThreadPool* threads = nullptr);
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

    bool Parallel() const { return workers_ > 0; }

private:
    struct Entry;

    void Work();
    // Counts the copy in flight for the progress display while the ticket lives,
    // with the bytes it moves.
    CopyProgress::FileTicket BeginFlight(CopyRequest& request, const std::string& displayPath);
    // Runs the finished entries at the head of the queue; with `wait`, waits
    // for the head until the queue holds fewer than `below` entries.
    void Drain(size_t below);

    CancelFlag* cancelRequested_;
    CopyProgress* progress_;
    size_t window_;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable entryDone_;
    std::deque<std::shared_ptr<Entry>> queue_;  // in walk order
    std::deque<std::shared_ptr<Entry>> waiting_;  // copies no worker has taken yet
    bool closing_ = false;
    int workers_ = 0;
    int working_ = 0;  // workers still in Work
    std::condition_variable workerEnded_;
    std::unique_ptr<CopyThreadPool> ownThreads_;
};

}  // namespace velunor
