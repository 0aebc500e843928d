#include "engine/workers/worker_channel.h"

#include <sys/socket.h>

namespace velunor {

bool WorkerChannel::Start() {
    Stop();
    link_ = starter_.Start();
    if (!link_) return false;
    frames_.emplace(link_->Socket());
    std::lock_guard lock(wakeMutex_);
    wakeSocket_ = link_->Socket();
    return true;
}

void WorkerChannel::Stop() {
    {
        // Before the socket closes: Wake must not reach a descriptor number reused since.
        std::lock_guard lock(wakeMutex_);
        wakeSocket_ = -1;
    }
    frames_.reset();
    sentSetup_.clear();
    if (link_) link_->End();
    link_.reset();
}

void WorkerChannel::Wake() {
    std::lock_guard lock(wakeMutex_);
    if (wakeSocket_ >= 0) ::shutdown(wakeSocket_, SHUT_RDWR);
}

bool WorkerChannel::Setup(const WorkerSetup& setup) {
    std::string encoded = wire::Encode(setup);
    if (encoded == sentSetup_) return true;
    // With every set-up sent: the worker keeps the schedule its latest set-up brought.
    const int schedule = setup.rateLimit ? setup.rateLimit->Descriptor() : -1;
    if (!SendFrame(FrameType::Setup, encoded, schedule)) return false;
    sentSetup_ = std::move(encoded);
    return true;
}

bool WorkerChannel::SendFrame(FrameType type, const std::string& payload, int descriptor) {
    if (frames_ && frames_->Send(type, payload, descriptor)) return true;
    Stop();
    return false;
}

WorkerChannel::Ending WorkerChannel::AwaitFrame(FrameType answer, const Rules& rules, std::string& payload) {
    if (!frames_) return Ending::Gone;
    for (;;) {
        FrameType type{};
        switch (frames_->Receive(rules.waitMs(), type, payload)) {
            case FrameChannel::Received::Closed:
                Stop();
                return Ending::Gone;
            case FrameChannel::Received::Frame:
                if (type == answer) return Ending::Answered;
                if (type == FrameType::Progress) {
                    WorkerProgress progress;
                    if (!wire::Decode(payload, progress)) {
                        Stop();
                        return Ending::Gone;
                    }
                    if (rules.progressed) rules.progressed(progress.bytesMoved);
                }
                // Anything else answers nothing asked.
                break;
            case FrameChannel::Received::TimedOut:
                break;
        }
        switch (rules.next()) {
            case Next::Wait:
                break;
            case Next::TellStop:
                if (!Send(WorkerCancel{})) return Ending::Abandoned;
                link_->TellStop();
                break;
            case Next::Abandon:
                Stop();
                return Ending::Abandoned;
        }
    }
}

}  // namespace velunor
