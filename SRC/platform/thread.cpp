#include "platform/thread.h"

#include <system_error>

namespace velunor::platform {

Thread::Thread() = default;

Thread::~Thread() {
    if (thread_.joinable()) thread_.join();
}

bool Thread::Start(std::function<int32_t()> routine) {
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread([this, routine = std::move(routine)] {
            exitCode_.store(routine());
            ended_.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

TaskThread::TaskThread() = default;

TaskThread::~TaskThread() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TaskThread::Start(std::function<int32_t()> routine) {
    std::lock_guard lock(mutex_);
    if (running_ || quit_) return false;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    ended_.Reset();
    routine_ = std::move(routine);
    running_ = true;
    wake_.notify_all();
    return true;
}

void TaskThread::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || routine_ != nullptr; });
        // A routine already handed over runs even when the end is asked for.
        if (!routine_) return;
        auto routine = std::move(routine_);
        routine_ = nullptr;
        lock.unlock();
        exitCode_.store(routine());
        lock.lock();
        running_ = false;
        ended_.Set();
    }
}

}  // namespace velunor::platform
