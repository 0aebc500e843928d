#pragma once
// A worker thread whose end is a manual-reset event, so a caller can wait for
// "progress or end" with a time-out, and whose routine returns a 32-bit exit code.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/events.h"

namespace velunor::platform {

class Thread {
public:
    Thread();
    ~Thread();  // joins: a thread object never outlives its routine's data silently
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts the routine; false when the thread cannot be created (or one already ran).
    bool Start(std::function<int32_t()> routine);
    // Signalled once the routine has returned.
    Event& Ended() { return ended_; }
    // Waits up to timeoutMs for the end; true when ended.
    bool WaitEnd(uint32_t timeoutMs) { return ended_.Wait(timeoutMs); }
    // Exit code of the routine; valid once Ended() is signalled.
    int32_t ExitCode() const { return exitCode_.load(); }

private:
    std::thread thread_;
    Event ended_{Event::ResetMode::Manual};
    std::atomic<int32_t> exitCode_{0};
};

// A thread that runs one routine after another, so that work given a thread of
// its own per item does not start a thread (and set up the per-thread state of
// the libraries it calls) for every item.
class TaskThread {
public:
    TaskThread();
    ~TaskThread();  // waits for a running routine, then ends the thread
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Runs the routine on the thread; false while another one runs or when the
    // thread cannot be created.
    bool Start(std::function<int32_t()> routine);
    // Reset by Start, signalled once the routine has returned.
    Event& Ended() { return ended_; }
    bool WaitEnd(uint32_t timeoutMs) { return ended_.Wait(timeoutMs); }
    // Exit code of the last routine; valid once Ended() is signalled.
    int32_t ExitCode() const { return exitCode_.load(); }

private:
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::function<int32_t()> routine_;  // guarded by mutex_
    bool running_ = false;              // guarded by mutex_
    bool quit_ = false;                 // guarded by mutex_
    std::thread thread_;
    Event ended_{Event::ResetMode::Manual};
    std::atomic<int32_t> exitCode_{0};
};

}  // namespace velunor::platform
