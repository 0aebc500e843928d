#pragma once
// The copying threads of one run, kept from pass to pass. Each thread keeps its
// copy executor (a worker process of its own, see ThisThreadsCopyExecutor), and a
// worker process ends with the thread that started it; so a later pass of the run
// finds its worker processes started already instead of starting them again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velunor {

class CopyThreadPool {
public:
    CopyThreadPool() = default;
    // Runs what was handed out to its end, then ends the threads and with them
    // their worker processes.
    ~CopyThreadPool();
    CopyThreadPool(const CopyThreadPool&) = delete;
    CopyThreadPool& operator=(const CopyThreadPool&) = delete;

    // Runs `task` `count` times at once, each on a thread of its own, starting
    // threads when too few are free; `ended` runs on each after its task, once
    // the thread counts as free again (so a call made after every `ended` has
    // run finds these threads free). Returns at once.
    void RunOnEach(int count, const std::function<void()>& task, const std::function<void()>& ended);
    // Threads started so far.
    size_t Threads() const;

private:
    void Serve();

    mutable std::mutex mutex_;
    std::condition_variable taskReady_;
    struct Task {
        std::function<void()> run;
        std::function<void()> ended;
    };
    std::deque<Task> tasks_;
    size_t idle_ = 0;  // threads not running a task, including those about to start
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velunor
