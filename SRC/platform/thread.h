#pragma once
// A worker thread whose end is a manual-reset event, so a caller can wait for
// "progress or end" with a time-out, and whose routine returns a 32-bit exit code.
#include <atomic>
#include <cstdint>
#include <functional>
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

}  // namespace velunor::platform
