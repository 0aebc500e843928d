// Copies on a thread of this process, kept from one copy to the next. A copy
// that does not end after being told to stop is left to its thread, which is
// never joined: everything that thread touches is its own, so the run goes on.
#include <atomic>
#include <memory>

#include "engine/copy/copy_executor.h"
#include "engine/copy/copy_worker.h"
#include "platform/reconnect.h"
#include "platform/thread.h"

namespace velunor {

namespace {

// What the copy's thread works on; shared with it, so an abandoned copy never
// reaches into the run that gave up on it.
struct ThreadCopy {
    CopyRequest request;
    CopyWorkerParams params;
    CancelFlag runCancel{0};
    std::atomic<uint64_t> moved{0};
};

class ThreadCopyExecutor final : public CopyExecutor {
public:
    explicit ThreadCopyExecutor(const RunContext& context)
        : watchdogMs_(context.copyWatchdogMs), reconnectLimitMs_(context.reconnectLimitMs) {}

    CopyResult Run(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) override {
        auto copy = std::make_shared<ThreadCopy>();
        copy->request = request;
        // The copy thread may outlive this call (a stalled copy is left behind): it
        // counts into its own record only, and this thread passes the bytes on.
        copy->request.bytesCopied = &copy->moved;
        copy->request.fileBytesCopied = nullptr;
        copy->params.request = &copy->request;
        copy->params.cancelRequested = &copy->runCancel;
        copy->params.options = options;
        if (!thread_) thread_ = std::make_unique<platform::TaskThread>();
        if (!thread_->Start([copy, limitMs = reconnectLimitMs_] {
                // Waiting for a connection tells the watchdog it is alive.
                platform::ReconnectScope reconnect(
                    &copy->params.fileCancel, [copy] { copy->params.progress.Set(); }, limitMs);
                return static_cast<int32_t>(CopyWorker(copy->params));
            }))
            return CopyError;

        CopyWatch watch(cancelRequested, watchdogMs_);
        uint64_t passedOn = 0;
        auto passOn = [&] {
            const uint64_t moved = copy->moved.load();
            if (moved > passedOn) AddMovedBytes(request, moved - passedOn);
            passedOn = moved;
        };
        for (;;) {
            const int which = platform::Event::WaitAny({&copy->params.progress, &thread_->Ended()},
                                                       static_cast<uint32_t>(watch.WaitMs()));
            passOn();
            if (which == 1) break;
            if (which == 0) {
                copy->params.progress.Reset();
                watch.Progressed();
            }
            switch (watch.Check()) {
                case CopyWatch::Step::Wait:
                    break;
                case CopyWatch::Step::TellStop:
                    if (cancelRequested->load() != 0) copy->runCancel.store(1);
                    copy->params.fileCancel.store(1);
                    break;
                case CopyWatch::Step::Abandon:
                    // Deliberately never joined or freed: its routine may never return.
                    (void)thread_.release();
                    return watch.AbandonedResult(request);
            }
        }
        request.aclEntriesDropped = copy->request.aclEntriesDropped;
        request.failure = copy->request.failure;
        request.failedStep = copy->request.failedStep;
        return watch.Result(static_cast<CopyResult>(thread_->ExitCode()), request);
    }

    // On the calling thread: a read ends by itself, or at the stop request.
    platform::ErrorCode Hash(const std::string& path, CancelFlag* cancelRequested, ContentHash& out) override {
        return HashFileContent(path, cancelRequested, out);
    }

private:
    std::unique_ptr<platform::TaskThread> thread_;
    uint32_t watchdogMs_;
    uint32_t reconnectLimitMs_;
};

}  // namespace

std::unique_ptr<CopyExecutor> NewThreadCopyExecutor(const RunContext& context) {
    return std::make_unique<ThreadCopyExecutor>(context);
}

}  // namespace velunor
