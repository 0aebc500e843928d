#include "engine/copy_pipeline.h"

#include <algorithm>

#include "engine/copy_executor.h"
#include "engine/file_copy.h"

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
    bool finished = false;  // guarded by the pipeline's mutex
};

CopyPipeline::CopyPipeline(int workers, CancelFlag* cancelRequested, CopyProgress* progress, CopyThreadPool* threads)
    : cancelRequested_(cancelRequested), progress_(progress) {
    const int count = std::min(workers, kMaxParallelCopies);
    if (count <= 1) return;
    workers_ = count;
    working_ = count;
    window_ = kEntriesPerWorker * static_cast<size_t>(count);
    if (!threads) {
        ownThreads_ = std::make_unique<CopyThreadPool>();
        threads = ownThreads_.get();
    }
    threads->RunOnEach(
        count, [this] { Work(); },
        [this] {
            std::lock_guard lock(mutex_);
            --working_;
            workerEnded_.notify_all();
        });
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
    ThisThreadsCopyExecutor().ForgetConnections();
    platform::ReconnectScope reconnect(cancelRequested_, {});
    for (;;) {
        std::shared_ptr<Entry> entry;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
            if (waiting_.empty()) return;
            entry = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Work not begun when a stop comes is not begun at all.
        if (cancelRequested_->load() == 0) entry->work();
        {
            std::lock_guard lock(mutex_);
            entry->finished = true;
        }
        entryDone_.notify_all();
    }
}

void CopyPipeline::Copy(CopyRequest request, const std::string& displayPath, const CopyOptions& options,
                        CopyDoneFn done) {
    struct Flight {
        CopyRequest request;
        int result = CopyCancelled;
    };
    auto flight = std::make_shared<Flight>(Flight{std::move(request)});
    Run(
        [this, flight, displayPath, &options] {
            const CopyProgress::FileTicket ticket = BeginFlight(flight->request, displayPath);
            flight->result = CopyOneFile(flight->request, cancelRequested_, options);
            flight->request.fileBytesCopied = nullptr;  // the counter ends with the ticket
        },
        [flight, done = std::move(done)] { done(flight->request, flight->result); });
}

void CopyPipeline::Run(std::function<void()> work, std::function<void()> then) {
    if (!Parallel()) {
        work();
        then();
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->work = std::move(work);
    entry->then = std::move(then);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(entry);
        waiting_.push_back(std::move(entry));
    }
    workReady_.notify_one();
    Drain(window_);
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
