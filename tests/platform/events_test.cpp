#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/events.h"
#include "platform/thread.h"

namespace velunor::platform {
namespace {

TEST(Event, AutoResetIsConsumedByTheTestThatSeesIt) {
    Event e(Event::ResetMode::Auto);
    EXPECT_FALSE(e.IsSet());
    e.Set();
    EXPECT_TRUE(e.IsSet());
    EXPECT_FALSE(e.IsSet());
}

TEST(Event, ManualResetStaysUntilReset) {
    Event e(Event::ResetMode::Manual, true);
    EXPECT_TRUE(e.IsSet());
    EXPECT_TRUE(e.Wait(0));
    e.Reset();
    EXPECT_FALSE(e.Wait(0));
}

TEST(Event, WaitAnyTimesOutAndReportsTheFirstSignalled) {
    Event a(Event::ResetMode::Manual), b(Event::ResetMode::Auto);
    EXPECT_EQ(Event::WaitAny({&a, &b}, 20), kWaitTimeout);
    b.Set();
    EXPECT_EQ(Event::WaitAny({&a, &b}, 1000), 1);
    EXPECT_EQ(Event::WaitAny({&a, &b}, 0), kWaitTimeout);  // b was consumed
}

// A setter racing waits that give up: every WaitAny leaves while another thread
// signals, as the watchdog and a copy's progress do thousands of times a run. A wake
// sent to a waiter that already left used to hang the setter.
TEST(Event, SetNeverTouchesAWaitThatHasLeft) {
    Event progress(Event::ResetMode::Manual);
    Event other(Event::ResetMode::Manual);
    std::atomic<bool> stop{false};
    std::atomic<long> sets{0};
    std::thread setter([&] {
        while (!stop.load()) {
            progress.Set();
            sets.fetch_add(1);
        }
    });
    for (int i = 0; i < 200000; ++i) {
        Event::WaitAny({&progress, &other}, 0);
        progress.Reset();
    }
    stop.store(true);
    setter.join();  // hangs (and the test times out) if a wake went to a vanished waiter
    EXPECT_GT(sets.load(), 0);
}

TEST(Thread, EndIsAnEventAndExitCodeIsKept) {
    Event progress(Event::ResetMode::Manual);
    Event go(Event::ResetMode::Manual);
    Thread t;
    ASSERT_TRUE(t.Start([&] {
        progress.Set();
        go.Wait(kWaitInfinite);
        return -2;
    }));
    // Progress first, while the worker still runs.
    EXPECT_EQ(Event::WaitAny({&progress, &t.Ended()}, 10000), 0);
    progress.Reset();
    EXPECT_EQ(Event::WaitAny({&progress, &t.Ended()}, 30), kWaitTimeout);
    go.Set();
    EXPECT_EQ(Event::WaitAny({&progress, &t.Ended()}, 10000), 1);
    EXPECT_EQ(t.ExitCode(), -2);
}

TEST(TaskThread, RunsOneRoutineAfterAnotherOnTheSameThread) {
    TaskThread t;
    Event go(Event::ResetMode::Manual);
    std::thread::id first, second;
    ASSERT_TRUE(t.Start([&] {
        first = std::this_thread::get_id();
        go.Wait(kWaitInfinite);
        return 7;
    }));
    // One at a time: a second routine is refused while the first runs.
    EXPECT_FALSE(t.Start([] { return 0; }));
    EXPECT_FALSE(t.WaitEnd(30));
    go.Set();
    ASSERT_TRUE(t.WaitEnd(10000));
    EXPECT_EQ(t.ExitCode(), 7);

    ASSERT_TRUE(t.Start([&] {
        second = std::this_thread::get_id();
        return -1;
    }));
    ASSERT_TRUE(t.WaitEnd(10000));
    EXPECT_EQ(t.ExitCode(), -1);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, std::this_thread::get_id());
}

}  // namespace
}  // namespace velunor::platform
