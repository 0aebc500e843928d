#pragma once
// Events and waits: auto- or manual-reset events, a zero-time test, and a wait for
// the first of several events with a time-out (threads expose their end as an event).
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace velunor::platform {

inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFFu;
inline constexpr int kWaitTimeout = -1;

class Event {
public:
    enum class ResetMode { Auto, Manual };
    explicit Event(ResetMode mode, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits up to timeoutMs (0: test only); true when signalled. An auto-reset
    // event is consumed by the wait that sees it.
    bool Wait(uint32_t timeoutMs);
    bool IsSet() { return Wait(0); }

    // Index of the first signalled event (consuming it if auto-reset), or
    // kWaitTimeout after timeoutMs.
    static int WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs);

private:
    struct Waiter;
    bool TryConsumeLocked();
    friend struct WaitAnyAccess;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::shared_ptr<Waiter>> waiters_;
    ResetMode mode_;
    bool set_;
};

}  // namespace velunor::platform
