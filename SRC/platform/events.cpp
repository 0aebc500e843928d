#include "platform/events.h"

#include <algorithm>
#include <chrono>

namespace velunor::platform {

// A multi-event wait registers one of these with every event it waits on.
struct Event::Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
    void Wake() {
        std::lock_guard lock(mutex);
        woken = true;
        cv.notify_all();
    }
};

Event::Event(ResetMode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}
Event::~Event() = default;

void Event::Set() {
    // Waiters are shared: a WaitAny that gives up while this wakes it keeps its
    // waiter alive until the wake is done.
    std::vector<std::shared_ptr<Waiter>> waiters;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        waiters = waiters_;
        cv_.notify_all();
    }
    for (auto& w : waiters) w->Wake();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::TryConsumeLocked() {
    if (!set_) return false;
    if (mode_ == ResetMode::Auto) set_ = false;
    return true;
}

bool Event::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // A zero-time test needs no wait at all; the walk makes one per entry.
    if (timeoutMs == 0) return TryConsumeLocked();
    if (timeoutMs == kWaitInfinite) {
        cv_.wait(lock, [this] { return set_; });
    } else if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; })) {
        return false;
    }
    return TryConsumeLocked();
}

int Event::WaitAny(std::initializer_list<Event*> events, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto shared = std::make_shared<Waiter>();
    Waiter& waiter = *shared;
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        e->waiters_.push_back(shared);
    }
    int result = kWaitTimeout;
    for (;;) {
        {
            std::lock_guard wlock(waiter.mutex);
            waiter.woken = false;
        }
        int index = 0;
        for (Event* e : events) {
            std::lock_guard lock(e->mutex_);
            if (e->TryConsumeLocked()) {
                result = index;
                break;
            }
            ++index;
        }
        if (result != kWaitTimeout) break;
        std::unique_lock wlock(waiter.mutex);
        if (timeoutMs == kWaitInfinite) {
            waiter.cv.wait(wlock, [&] { return waiter.woken; });
        } else if (!waiter.cv.wait_until(wlock, deadline, [&] { return waiter.woken; })) {
            break;
        }
    }
    for (Event* e : events) {
        std::lock_guard lock(e->mutex_);
        auto& ws = e->waiters_;
        ws.erase(std::remove(ws.begin(), ws.end(), shared), ws.end());
    }
    return result;
}

}  // namespace velunor::platform
