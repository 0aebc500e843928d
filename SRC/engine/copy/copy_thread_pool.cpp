/*
 * Hands tasks to kept threads through one queue guarded by one mutex. RunOnEach starts threads
 * until every queued task has an idle one, then queues its tasks; Serve, the loop of each thread,
 * runs them with the mutex released.
 */
#include "engine/copy/copy_thread_pool.h"

namespace velunor {

CopyThreadPool::~CopyThreadPool() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    taskReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void CopyThreadPool::RunOnEach(int count, const std::function<void()>& task, const std::function<void()>& ended) {
    if (count <= 0) return;
    {
        std::lock_guard lock(mutex_);
        // Every task queued must find a thread that runs nothing else meanwhile:
        // the tasks of one call wait on each other.
        const size_t spare = idle_ > tasks_.size() ? idle_ - tasks_.size() : 0;
        const size_t wanted = static_cast<size_t>(count);
        // With idle_ 3, two tasks queued and count 4, one thread is spare, so three start.
        for (size_t i = spare; i < wanted; ++i) {
            threads_.emplace_back([this] { Serve(); });
            ++idle_;
        }
        for (size_t i = 0; i < wanted; ++i) tasks_.push_back(Task{task, ended});
    }
    taskReady_.notify_all();
}

size_t CopyThreadPool::Threads() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void CopyThreadPool::Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        taskReady_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
        // Empty after the wait means closing_ is set; tasks still queued are run first.
        if (tasks_.empty()) return;
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        --idle_;
        lock.unlock();
        task.run();
        lock.lock();
        ++idle_;
        lock.unlock();
        // Called without mutex_ held, so it can take its owner's lock without nesting the two.
        if (task.ended) task.ended();
        lock.lock();
    }
}

}  // namespace velunor
