#pragma once
// One file worker (a process of velunor-file-worker, see file_worker_service.h,
// or what the run's starter gives instead) and the talk with it: started, given
// its set-up, asked one request after another, each answer awaited under the
// asker's rules, and ended. The worker is this object's alone: its destructor
// ends it on every way out, and so does every failure found while talking to
// it; an end never waits for the worker to agree, so a worker stuck on a server
// never holds its owner up. One thread talks to it at a time; Wake may come from any.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/workers/frame_channel.h"
#include "engine/workers/worker_protocol.h"
#include "engine/workers/worker_starter.h"

namespace velunor {

// The worker program: copies, hashes, lists and counts files, one request at a time.
inline constexpr char kFileWorkerProgram[] = "velunor-file-worker";

class WorkerChannel {
public:
    // Workers from `starter`: worker processes unless a run says otherwise.
    explicit WorkerChannel(const WorkerStarter& starter = ProcessWorkers()) : starter_(starter) {}
    ~WorkerChannel() { Stop(); }
    WorkerChannel(const WorkerChannel&) = delete;
    WorkerChannel& operator=(const WorkerChannel&) = delete;

    // True when worker processes can be started at all.
    static bool Available() { return ProcessWorkers().Available(); }

    // Starts a worker, ending one still running; false, with nothing running,
    // when none can start.
    bool Start();
    bool Running() const { return link_ != nullptr; }
    // Ends the worker (a process is killed and reaped); nothing when none runs.
    void Stop();
    // Ends a wait of Await on another thread at once, as Gone.
    void Wake();

    // Gives the worker `setup` unless it was the last it was given, with the
    // schedule of its bandwidth limit along, if it has one.
    bool Setup(const WorkerSetup& setup);
    // The next Setup is sent whatever the worker was given (it drops its idle
    // sessions on every set-up).
    void ForgetSetup() { sentSetup_.clear(); }
    // Sends one message of worker_protocol.h. False, with the worker stopped,
    // when it did not take it.
    template <class Message>
    bool Send(const Message& message) {
        return SendFrame(Message::kFrame, wire::Encode(message));
    }

    // What the asker says between frames.
    enum class Next {
        Wait,      // go on waiting
        TellStop,  // send the worker a stop, and go on waiting
        Abandon,   // wait no more: the worker is stopped
    };
    struct Rules {
        // How long one wait for a frame lasts before `next` is asked again.
        std::function<int()> waitMs;
        // Asked after every frame and every wait that ran out.
        std::function<Next()> next;
        // Given the worker's progress reports, where it sends any.
        std::function<void(uint64_t bytesMoved)> progressed;
    };
    enum class Ending {
        Answered,   // the answer is in
        Gone,       // the worker died, woke, or sent what does not read: it is stopped
        Abandoned,  // the rules gave up, or a stop could not be told: it is stopped
    };
    // Waits for the worker's `Answer` to the request just sent, under `rules`.
    template <class Answer>
    Ending Await(Answer& answer, const Rules& rules) {
        std::string payload;
        const Ending ending = AwaitFrame(Answer::kFrame, rules, payload);
        if (ending != Ending::Answered || wire::Decode(payload, answer)) return ending;
        Stop();
        return Ending::Gone;
    }

private:
    bool SendFrame(FrameType type, const std::string& payload, int descriptor = -1);
    Ending AwaitFrame(FrameType answer, const Rules& rules, std::string& payload);

    const WorkerStarter& starter_;
    std::unique_ptr<WorkerLink> link_;
    std::optional<FrameChannel> frames_;
    std::string sentSetup_;
    // The socket as Wake may reach it: -1 outside Start and Stop.
    std::mutex wakeMutex_;
    int wakeSocket_ = -1;
};

}  // namespace velunor
