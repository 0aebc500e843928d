#include "engine/copy_pipeline.h"

#include <algorithm>

#include "engine/file_copy.h"

namespace velunor {

namespace {

// Entries queued per worker before the walk waits: enough that no worker idles
// while the walk lists a folder, few enough that memory stays flat.
constexpr size_t kEntriesPerWorker = 32;

uint64_t SizeOf(const CopyRequest& request) { return request.sourceInfo ? request.sourceInfo->size : 0; }

}  // namespace

struct CopyPipeline::Entry {
    bool isCopy = false;
    CopyRequest request;
    std::string displayPath;
    const CopyOptions* options = nullptr;
    CopyDoneFn done;
    std::function<void()> step;
    bool finished = false;  // guarded by the pipeline's mutex
    int result = CopyError;
};

CopyPipeline::CopyPipeline(int workers, CancelFlag* cancelRequested, CopyProgress* progress)
    : cancelRequested_(cancelRequested), progress_(progress) {
    const int count = std::min(workers, kMaxParallelCopies);
    window_ = count > 1 ? kEntriesPerWorker * static_cast<size_t>(count) : 0;
    for (int i = 0; count > 1 && i < count; ++i) workers_.emplace_back([this] { Work(); });
}

CopyPipeline::~CopyPipeline() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    workReady_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

CopyProgress::FileTicket CopyPipeline::BeginFlight(CopyRequest& request, const std::string& displayPath) {
    if (!progress_) return {};
    CopyProgress::FileTicket flight = progress_->BeginFile(displayPath, SizeOf(request));
    request.fileBytesCopied = flight.MovedBytes();
    return flight;
}

void CopyPipeline::Work() {
    // Each worker thread copies through a worker process of its own (see
    // CopyOneFile), which ends with the thread.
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
        int result = CopyCancelled;
        // Copies not begun when a stop comes are not begun at all.
        if (cancelRequested_->load() == 0) {
            const CopyProgress::FileTicket flight = BeginFlight(entry->request, entry->displayPath);
            result = CopyOneFile(entry->request, cancelRequested_, *entry->options);
            entry->request.fileBytesCopied = nullptr;  // the counter ends with the ticket
        }
        {
            std::lock_guard lock(mutex_);
            entry->result = result;
            entry->finished = true;
        }
        entryDone_.notify_all();
    }
}

void CopyPipeline::Copy(CopyRequest request, const std::string& displayPath, const CopyOptions& options,
                        CopyDoneFn done) {
    if (!Parallel()) {
        int result = CopyCancelled;
        {
            const CopyProgress::FileTicket flight = BeginFlight(request, displayPath);
            result = CopyOneFile(request, cancelRequested_, options);
            request.fileBytesCopied = nullptr;
        }
        done(request, result);
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->isCopy = true;
    entry->request = std::move(request);
    entry->displayPath = displayPath;
    entry->options = &options;
    entry->done = std::move(done);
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
            entry->step = std::move(step);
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
            if (front.isCopy && !front.finished) {
                if (queue_.size() < below) return;
                entryDone_.wait(lock, [&front] { return front.finished; });
            }
            head = std::move(queue_.front());
            queue_.pop_front();
        }
        // Outside the lock: a step may queue more.
        if (head->isCopy)
            head->done(head->request, head->result);
        else
            head->step();
    }
}

}  // namespace velunor
