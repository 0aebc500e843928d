// Copies in a worker process of this program (velunor-copy-worker), one per
// copying thread. Samba's client libraries keep process-wide state that no lock
// of theirs guards, so side-by-side copies need a process each; and a process
// stuck in a call that never returns can be killed, where a thread cannot.
#include <unistd.h>

#include <memory>

#include "engine/copy_executor.h"
#include "engine/worker_protocol.h"
#include "platform/worker_process.h"

namespace velunor {

namespace {

constexpr char kWorkerProgram[] = "velunor-copy-worker";

class ProcessCopyExecutor final : public CopyExecutor {
public:
    explicit ProcessCopyExecutor(std::string program) : program_(std::move(program)) {}

    int Run(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) override {
        if (!EnsureRunning()) return CopyError;
        WorkerCopy copy{request, options};
        if (!SendSetup() || !channel_->Send(FrameType::Copy, EncodeCopy(copy))) {
            Stop();
            return CopyError;
        }
        CopyWatch watch(cancelRequested);
        uint64_t passedOn = 0;
        for (;;) {
            FrameType type{};
            std::string payload;
            switch (channel_->Receive(watch.WaitMs(), type, payload)) {
                case FrameChannel::Received::Closed:
                    // The worker died (or spoke nonsense): this file failed, the next gets a new one.
                    Stop();
                    return cancelRequested->load() != 0 ? CopyCancelled : CopyError;
                case FrameChannel::Received::Frame:
                    if (type == FrameType::Progress) {
                        uint64_t moved = 0;
                        if (DecodeProgress(payload, moved) && moved > passedOn) {
                            AddMovedBytes(request, moved - passedOn);
                            passedOn = moved;
                        }
                        watch.Progressed();
                    } else if (type == FrameType::Done) {
                        WorkerDone done;
                        if (!DecodeDone(payload, done)) {
                            Stop();
                            return CopyError;
                        }
                        request.aclEntriesDropped = static_cast<size_t>(done.aclEntriesDropped);
                        request.failure = done.failure;
                        return watch.Result(done.result, request);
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
                        return watch.AbandonedResult(request);
                    }
                    break;
                case CopyWatch::Step::Abandon:
                    // Stuck in a call that does not return: the process goes with it;
                    // its temporary file is removed by the next copy of that file.
                    Stop();
                    return watch.AbandonedResult(request);
            }
        }
    }

private:
    bool EnsureRunning() {
        if (process_.Running()) return true;
        sentSetup_.clear();
        if (!process_.Start(program_, {std::to_string(getpid())})) return false;
        channel_ = std::make_unique<FrameChannel>(process_.Socket());
        return true;
    }

    void Stop() {
        channel_.reset();
        process_.Kill();
    }

    // The connections, dialect permissions and time-out as they are now, when
    // they differ from what the worker was last given.
    bool SendSetup() {
        std::string encoded = EncodeSetup(CurrentWorkerSetup());
        if (encoded == sentSetup_) return true;
        if (!channel_->Send(FrameType::Setup, encoded)) return false;
        sentSetup_ = std::move(encoded);
        return true;
    }

    std::string program_;
    platform::WorkerProcess process_;
    std::unique_ptr<FrameChannel> channel_;
    std::string sentSetup_;
};

}  // namespace

std::unique_ptr<CopyExecutor> NewProcessCopyExecutor() {
    std::string program = platform::HelperExecutable(kWorkerProgram);
    if (program.empty()) return nullptr;
    return std::make_unique<ProcessCopyExecutor>(std::move(program));
}

}  // namespace velunor
