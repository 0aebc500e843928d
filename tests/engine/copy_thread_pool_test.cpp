// The copying threads a run keeps from pass to pass: every task handed out runs
// on a thread of its own at once, and later passes run on the same threads.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "engine/copy/copy_thread_pool.h"

namespace velunor::test {
namespace {

// Tasks that all wait until `count` of them are running: they end only when each
// has a thread of its own at once.
class Rendezvous {
public:
    explicit Rendezvous(int count) : count_(count) {}
    void Arrive() {
        std::unique_lock lock(mutex_);
        threads_.insert(std::this_thread::get_id());
        ++arrived_;
        all_.notify_all();
        if (!all_.wait_for(lock, std::chrono::seconds(5), [this] { return arrived_ >= count_; })) ++missed_;
    }
    void End() {
        std::lock_guard lock(mutex_);
        ++ended_;
        changed_.notify_all();
    }
    // True when every task has ended within a few seconds.
    bool WaitForAll() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return ended_ >= count_; });
    }
    std::set<std::thread::id> Threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    int Missed() {
        std::lock_guard lock(mutex_);
        return missed_;
    }
    void RunOn(CopyThreadPool& pool) {
        pool.RunOnEach(count_, [this] { Arrive(); }, [this] { End(); });
    }

private:
    const int count_;
    std::mutex mutex_;
    std::condition_variable all_;
    std::condition_variable changed_;
    int arrived_ = 0;
    int ended_ = 0;
    int missed_ = 0;
    std::set<std::thread::id> threads_;
};

TEST(CopyThreadPoolTest, TasksOfOneCallRunAtOnceAndLaterCallsReuseTheThreads) {
    CopyThreadPool pool;
    std::set<std::thread::id> firstThreads;
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        Rendezvous meeting(4);
        meeting.RunOn(pool);
        ASSERT_TRUE(meeting.WaitForAll());
        EXPECT_EQ(meeting.Missed(), 0);
        EXPECT_EQ(meeting.Threads().size(), 4u);
        if (pass == 0) firstThreads = meeting.Threads();
        EXPECT_EQ(meeting.Threads(), firstThreads);
        EXPECT_EQ(pool.Threads(), 4u);
    }
}

// A second call while the first's tasks still run (the workers of a pass left
// behind, the next pass's) starts threads for its own tasks instead of waiting.
TEST(CopyThreadPoolTest, ACallWhileEarlierTasksStillRunStartsThreadsOfItsOwn) {
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    int held = 0;
    // Let go on every path: the pool waits for its tasks when it ends.
    struct Release {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& release;
        ~Release() {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            changed.notify_all();
        }
    };
    // Ends before what its tasks use.
    CopyThreadPool pool;
    pool.RunOnEach(
        2,
        [&] {
            std::unique_lock lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        },
        {});
    const Release releaseAtEnd{mutex, changed, release};
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return held == 2; }));
    }
    Rendezvous meeting(3);
    meeting.RunOn(pool);
    EXPECT_TRUE(meeting.WaitForAll());
    EXPECT_EQ(meeting.Missed(), 0);
    EXPECT_EQ(pool.Threads(), 5u);
}

}  // namespace
}  // namespace velunor::test
