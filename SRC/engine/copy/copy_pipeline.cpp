#include "engine/copy/copy_pipeline.h"

#include <algorithm>

#include "engine/copy/copy_executor.h"
#include "engine/copy/file_copy.h"

namespace velunor {

namespace {

// Entries queued per worker before the walk waits: enough that no worker idles
// while the walk lists a folder, few enough that memory stays flat.
constexpr size_t kEntriesPerWorker = 32;

uint64_t SizeOf(const CopyRequest& request) { return request.sourceInfo ? request.sourceInfo->size : 0; }

}  // namespace

struct CopyPipeline::Entry {
    std::function<void()> work;  // empty for a step
    std::function<void()> then;
    uint64_t bytes = 0;     // what the work moves, for the in-flight rule
    bool finished = false;  // guarded by the pipeline's mutex
};

CopyPipeline::CopyPipeline(int workers, CancelFlag* cancelRequested, CopyProgress* progress, CopyThreadPool* threads,
                           uint32_t reconnectLimitMs)
    : cancelRequested_(cancelRequested),
      reconnectLimitMs_(reconnectLimitMs),
      progress_(progress),
      ceiling_(std::min(workers, kMaxParallelCopies)),
      rule_(kStartInFlight, std::max(ceiling_, 1)) {
    if (ceiling_ <= 1) return;
    limit_ = rule_.Limit();
    window_ = kEntriesPerWorker * static_cast<size_t>(limit_);
    if (!threads) {
        ownThreads_ = std::make_unique<CopyThreadPool>();
        threads = ownThreads_.get();
    }
    threads_ = threads;
}

CopyPipeline::~CopyPipeline() {
    {
        std::unique_lock lock(mutex_);
        closing_ = true;
        workReady_.notify_all();
        workerEnded_.wait(lock, [this] { return working_ == 0; });
    }
    ownThreads_.reset();
}

int CopyPipeline::InFlightLimit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

int CopyPipeline::WorkersStarted() const {
    std::lock_guard lock(mutex_);
    return started_;
}

int CopyPipeline::WorkersWanted() {
    if (closing_) return 0;
    const int unserved = static_cast<int>(waiting_.size()) - free_;
    // After a stop the queued work is passed over by the workers there are, or by one.
    const bool stopped = cancelRequested_->load() != 0;
    const int count = stopped ? (working_ == 0 && unserved > 0 ? 1 : 0) : std::min(unserved, limit_ - started_);
    if (count <= 0) return 0;
    started_ += count;
    free_ += count;
    working_ += count;
    return count;
}

void CopyPipeline::StartWorkers(int count) {
    if (count <= 0) return;
    threads_->RunOnEach(
        count, [this] { Work(); },
        [this] {
            std::lock_guard lock(mutex_);
            --working_;
            workerEnded_.notify_all();
        });
}

CopyProgress::FileTicket CopyPipeline::BeginFlight(CopyRequest& request, const std::string& displayPath) {
    if (!progress_) return {};
    CopyProgress::FileTicket flight = progress_->BeginFile(displayPath, SizeOf(request));
    request.fileBytesCopied = flight.MovedBytes();
    return flight;
}

void CopyPipeline::Work() {
    // Each worker thread copies through a worker process of its own (see
    // CopyOneFile), which ends with the thread. One kept from an earlier pass
    // sets its connections up afresh, as this process does after a share's
    // disconnection: sessions are not carried from one pass to the next.
    ForgetThisThreadsConnections();
    platform::ReconnectScope reconnect(cancelRequested_, {}, reconnectLimitMs_);
    bool workersFirst = true;  // this worker's first copy sets its sessions up
    for (;;) {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock lock(mutex_);
            // A worker beyond a limit that went back down waits, as one without work.
            workReady_.wait(lock, [this] { return closing_ || (!waiting_.empty() && busy_ < limit_); });
            if (waiting_.empty() || busy_ >= limit_) {
                --free_;
                return;
            }
            entry = std::move(waiting_.front());
            waiting_.pop_front();
            --free_;
            ++busy_;
        }
        const InFlightRule::Clock::time_point began = InFlightRule::Clock::now();
        // Work not begun when a stop comes is not begun at all.
        const bool runs = cancelRequested_->load() == 0;
        if (runs) entry->work();
        int more = 0;
        {
            std::lock_guard lock(mutex_);
            entry->finished = true;
            --busy_;
            ++free_;
            // Work passed over at a stop took no time and tells nothing of the link.
            const int limit = !runs ? limit_
                                    : rule_.CopyEnded({.began = began,
                                                       .ended = InFlightRule::Clock::now(),
                                                       .bytes = entry->bytes,
                                                       .backlog = !waiting_.empty(),
                                                       .workersFirst = workersFirst});
            if (runs) workersFirst = false;
            if (limit != limit_) {
                limit_ = limit;
                window_ = kEntriesPerWorker * static_cast<size_t>(limit_);
                more = WorkersWanted();
                workReady_.notify_all();
            }
        }
        entryDone_.notify_all();
        StartWorkers(more);
    }
}

void CopyPipeline::Copy(CopyRequest request, const std::string& displayPath, const CopyOptions& options,
                        CopyDoneFn done) {
    struct Flight {
        CopyRequest request;
        CopyResult result = CopyCancelled;
    };
    const uint64_t bytes = SizeOf(request);
    auto flight = std::make_shared<Flight>(Flight{std::move(request)});
    Queue(
        [this, flight, displayPath, &options] {
            const CopyProgress::FileTicket ticket = BeginFlight(flight->request, displayPath);
            flight->result = CopyOneFile(flight->request, cancelRequested_, options);
            flight->request.fileBytesCopied = nullptr;  // the counter ends with the ticket
        },
        [flight, done = std::move(done)] { done(flight->request, flight->result); }, bytes);
}

void CopyPipeline::Run(std::function<void()> work, std::function<void()> then) {
    Queue(std::move(work), std::move(then), 0);
}

void CopyPipeline::Queue(std::function<void()> work, std::function<void()> then, uint64_t bytes) {
    if (!Parallel()) {
        work();
        then();
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->work = std::move(work);
    entry->then = std::move(then);
    entry->bytes = bytes;
    int more = 0;
    size_t window = 0;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(entry);
        waiting_.push_back(std::move(entry));
        more = WorkersWanted();
        window = window_;
    }
    workReady_.notify_one();
    StartWorkers(more);
    Drain(window);
}
void CopyPipeline::Then(std::function<void()> step) {
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty()) {
            auto entry = std::make_shared<Entry>();
            entry->then = std::move(step);
            entry->finished = true;
            queue_.push_back(std::move(entry));
            return;
        }
    }
    step();
}

void CopyPipeline::Finish() { Drain(0); }

void CopyPipeline::Drain(size_t below) {
    for (;;) {
        std::shared_ptr<Entry> head;
        {
            std::unique_lock lock(mutex_);
            if (queue_.empty()) return;
            Entry& front = *queue_.front();
            if (!front.finished) {
                if (queue_.size() < below) return;
                entryDone_.wait(lock, [&front] { return front.finished; });
            }
            head = std::move(queue_.front());
            queue_.pop_front();
        }
        // Outside the lock: a step may queue more.
        head->then();
    }
}

}  // namespace velunor
