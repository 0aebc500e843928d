// Copies in a file worker, one per copying thread: a process of this program for
// users' runs. Samba's client libraries keep process-wide state that no lock of
// theirs guards, so side-by-side copies need a process each; and a process stuck
// in a call that never returns can be killed, where a thread cannot.
#include <memory>

#include "engine/copy/copy_executor.h"
#include "engine/workers/worker_channel.h"

namespace velunor {

namespace {

class WorkerCopyExecutor final : public CopyExecutor {
public:
    explicit WorkerCopyExecutor(const RunContext& context)
        : worker_(*context.workers),
          watchdogMs_(context.copyWatchdogMs),
          reconnectLimitMs_(context.reconnectLimitMs) {}

    CopyResult Run(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) override {
        if (!Ask(WorkerCopy{request, options})) return CopyError;
        CopyWatch watch(cancelRequested, watchdogMs_);
        uint64_t passedOn = 0;
        const auto progressed = [&](uint64_t moved) {
            if (moved <= passedOn) return;
            AddMovedBytes(request, moved - passedOn);
            passedOn = moved;
        };
        WorkerDone done;
        switch (worker_.Await(done, Watched(watch, progressed))) {
            case WorkerChannel::Ending::Gone:
                // The worker died (or spoke nonsense): this copy failed, the next gets a new one.
                return cancelRequested->load() != 0 ? CopyCancelled : CopyError;
            case WorkerChannel::Ending::Abandoned:
                return watch.AbandonedResult(request);
            case WorkerChannel::Ending::Answered:
                break;
        }
        progressed(done.bytesMoved);
        request.aclEntriesDropped = static_cast<size_t>(done.aclEntriesDropped);
        request.failure = done.failure;
        request.failedStep = done.failedStep;
        return watch.Result(done.result, request);
    }

    platform::ErrorCode Hash(const std::string& path, CancelFlag* cancelRequested, ContentHash& out) override {
        out = {};
        if (!Ask(WorkerHash{path})) return platform::kGenericFailure;
        CopyWatch watch(cancelRequested, watchdogMs_);
        WorkerHashDone done;
        const auto ending = worker_.Await(done, Watched(watch, [&out](uint64_t read) { out.bytesRead = read; }));
        if (watch.Stalled()) return platform::kStalled;
        if (ending == WorkerChannel::Ending::Abandoned) return platform::kRequestAborted;
        if (ending == WorkerChannel::Ending::Gone)
            return cancelRequested->load() != 0 ? platform::kRequestAborted : platform::kGenericFailure;
        out.value = done.value;
        out.bytesRead = done.bytesRead;
        return done.failure;
    }

    // The worker drops its idle sessions whenever it is given a setup.
    void ForgetConnections() override { worker_.ForgetSetup(); }

private:
    // Sends `request` to the worker, started if none runs, with the connections,
    // dialect permissions, time-out, reconnect and bandwidth limits as they are now when they
    // differ from what it was last given. False when the request did not reach a worker.
    template <class Request>
    bool Ask(const Request& request) {
        if (!worker_.Running() && !worker_.Start()) return false;
        return worker_.Setup(CurrentWorkerSetup(reconnectLimitMs_)) && worker_.Send(request);
    }

    // The watchdog and stop rules: a worker stuck in a call that does not return
    // is abandoned and killed; its temporary file is removed by the next copy of that file.
    static WorkerChannel::Rules Watched(CopyWatch& watch, std::function<void(uint64_t)> progressed) {
        return {
            [&watch] { return watch.WaitMs(); },
            [&watch] {
                switch (watch.Check()) {
                    case CopyWatch::Step::TellStop:
                        return WorkerChannel::Next::TellStop;
                    case CopyWatch::Step::Abandon:
                        return WorkerChannel::Next::Abandon;
                    case CopyWatch::Step::Wait:
                        break;
                }
                return WorkerChannel::Next::Wait;
            },
            [&watch, progressed = std::move(progressed)](uint64_t moved) {
                progressed(moved);
                watch.Progressed();
            },
        };
    }

    WorkerChannel worker_;
    uint32_t watchdogMs_;
    uint32_t reconnectLimitMs_;
};

}  // namespace

std::unique_ptr<CopyExecutor> NewWorkerCopyExecutor(const RunContext& context) {
    if (!context.workers->Available()) return nullptr;
    return std::make_unique<WorkerCopyExecutor>(context);
}

}  // namespace velunor
