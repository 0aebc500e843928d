// Copies in a worker process of this program (velunor-copy-worker), one per
// copying thread. Samba's client libraries keep process-wide state that no lock
// of theirs guards, so side-by-side copies need a process each; and a process
// stuck in a call that never returns can be killed, where a thread cannot.
#include <functional>
#include <memory>

#include "engine/copy_executor.h"
#include "engine/copy_worker_start.h"
#include "engine/worker_protocol.h"
#include "platform/worker_process.h"

namespace velunor {

namespace {

class ProcessCopyExecutor final : public CopyExecutor {
public:
    int Run(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) override {
        if (!EnsureRunning()) return CopyError;
        WorkerCopy copy{request, options};
        if (!SendSetup() || !channel_->Send(FrameType::Copy, EncodeCopy(copy))) {
            Stop();
            return CopyError;
        }
        CopyWatch watch(cancelRequested);
        uint64_t passedOn = 0;
        std::string payload;
        const auto progressed = [&](uint64_t moved) {
            if (moved <= passedOn) return;
            AddMovedBytes(request, moved - passedOn);
            passedOn = moved;
        };
        switch (Await(watch, FrameType::Done, progressed, payload)) {
            case Ending::Died:
                return cancelRequested->load() != 0 ? CopyCancelled : CopyError;
            case Ending::Abandoned:
                return watch.AbandonedResult(request);
            case Ending::Answered:
                break;
        }
        WorkerDone done;
        if (!DecodeDone(payload, done)) {
            Stop();
            return CopyError;
        }
        progressed(done.bytesMoved);
        request.aclEntriesDropped = static_cast<size_t>(done.aclEntriesDropped);
        request.failure = done.failure;
        request.failedStep = done.failedStep;
        return watch.Result(done.result, request);
    }

    platform::ErrorCode Hash(const std::string& path, CancelFlag* cancelRequested, ContentHash& out) override {
        out = {};
        if (!EnsureRunning()) return platform::kGenericFailure;
        if (!SendSetup() || !channel_->Send(FrameType::Hash, EncodeHash(path))) {
            Stop();
            return platform::kGenericFailure;
        }
        CopyWatch watch(cancelRequested);
        std::string payload;
        const Ending ending = Await(watch, FrameType::HashDone, [&out](uint64_t read) { out.bytesRead = read; }, payload);
        if (watch.Stalled()) return platform::kStalled;
        if (ending == Ending::Abandoned) return platform::kRequestAborted;
        if (ending == Ending::Died) return cancelRequested->load() != 0 ? platform::kRequestAborted : platform::kGenericFailure;
        WorkerHashDone done;
        if (!DecodeHashDone(payload, done)) {
            Stop();
            return platform::kGenericFailure;
        }
        out.value = done.value;
        out.bytesRead = done.bytesRead;
        return done.failure;
    }

    // The worker drops its idle sessions whenever it is given a setup.
    void ForgetConnections() override { sentSetup_.clear(); }

private:
    enum class Ending { Answered, Died, Abandoned };

    // Waits for the worker's answer (an `answer` frame, left in `payload`) to the
    // request just sent, passing its progress to `progressed` and applying the
    // watchdog and stop rules. A worker that died or was abandoned is gone.
    Ending Await(CopyWatch& watch, FrameType answer, const std::function<void(uint64_t)>& progressed,
                 std::string& payload) {
        for (;;) {
            FrameType type{};
            switch (channel_->Receive(watch.WaitMs(), type, payload)) {
                case FrameChannel::Received::Closed:
                    // The worker died (or spoke nonsense): this request failed, the next gets a new one.
                    Stop();
                    return Ending::Died;
                case FrameChannel::Received::Frame:
                    if (type == FrameType::Progress) {
                        uint64_t moved = 0;
                        if (DecodeProgress(payload, moved)) progressed(moved);
                        watch.Progressed();
                    } else if (type == answer) {
                        return Ending::Answered;
                    }
                    break;
                case FrameChannel::Received::TimedOut:
                    break;
            }
            switch (watch.Check()) {
                case CopyWatch::Step::Wait:
                    break;
                case CopyWatch::Step::TellStop:
                    if (!channel_->Send(FrameType::Cancel, {})) {
                        Stop();
                        return Ending::Abandoned;
                    }
                    break;
                case CopyWatch::Step::Abandon:
                    // Stuck in a call that does not return: the process goes with it;
                    // its temporary file is removed by the next copy of that file.
                    Stop();
                    return Ending::Abandoned;
            }
        }
    }

    bool EnsureRunning() {
        if (process_.Running()) return true;
        sentSetup_.clear();
        if (!StartCopyWorker(process_)) return false;
        channel_ = std::make_unique<FrameChannel>(process_.Socket());
        return true;
    }

    void Stop() {
        channel_.reset();
        process_.Kill();
    }

    // The connections, dialect permissions, time-out and bandwidth limit as they
    // are now, when they differ from what the worker was last given.
    bool SendSetup() {
        const WorkerSetup setup = CurrentWorkerSetup();
        std::string encoded = EncodeSetup(setup);
        if (encoded == sentSetup_) return true;
        const int rateSchedule = setup.rateLimit ? setup.rateLimit->Descriptor() : -1;
        if (!channel_->Send(FrameType::Setup, encoded, rateSchedule)) return false;
        sentSetup_ = std::move(encoded);
        return true;
    }

    platform::WorkerProcess process_;
    std::unique_ptr<FrameChannel> channel_;
    std::string sentSetup_;
};

}  // namespace

std::unique_ptr<CopyExecutor> NewProcessCopyExecutor() {
    if (!CopyWorkersAvailable()) return nullptr;
    return std::make_unique<ProcessCopyExecutor>();
}

}  // namespace velunor
