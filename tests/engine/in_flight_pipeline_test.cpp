// The pipeline starts a worker only for work that finds every worker busy, and no
// more than the in-flight limit before any copy has ended, whatever the ceiling.
#include <gtest/gtest.h>

#include <condition_variable>
#include <chrono>
#include <mutex>

#include "engine/copy/copy_pipeline.h"
#include "engine/copy/copy_thread_pool.h"

namespace velunor::test {
namespace {

// Work that holds its worker until released.
class Gate {
public:
    void Pass() {
        std::unique_lock lock(mutex_);
        ++inside_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    bool AwaitInside(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return inside_ >= n; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int inside_ = 0;
    bool open_ = false;
};

TEST(InFlightPipelineTest, StepsAloneStartNoWorker) {
    CancelFlag cancel{0};
    CopyThreadPool threads;
    int steps = 0;
    {
        CopyPipeline pipeline(kDefaultParallelCopies, &cancel, nullptr, &threads);
        for (int i = 0; i < 3; ++i) pipeline.Then([&steps] { ++steps; });
        pipeline.Finish();
        EXPECT_EQ(pipeline.WorkersStarted(), 0);
    }
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(threads.Threads(), 0u);
}

TEST(InFlightPipelineTest, TwoPiecesOfWorkStartTwoWorkers) {
    CancelFlag cancel{0};
    CopyThreadPool threads;
    Gate gate;
    CopyPipeline pipeline(kDefaultParallelCopies, &cancel, nullptr, &threads);
    for (int i = 0; i < 2; ++i) pipeline.Run([&gate] { gate.Pass(); }, [] {});
    ASSERT_TRUE(gate.AwaitInside(2));  // both at once: two workers
    gate.Open();
    pipeline.Finish();
    EXPECT_EQ(pipeline.WorkersStarted(), 2);
    EXPECT_EQ(threads.Threads(), 2u);
}

// Without an end there is nothing to measure: the start's workers take the work
// and the rest waits, for the largest ceiling too.
TEST(InFlightPipelineTest, BeforeAnyEndNoMoreThanTheStartRun) {
    for (int ceiling : {kMaxParallelCopies, kDefaultParallelCopies, 3}) {
        SCOPED_TRACE(ceiling);
        CancelFlag cancel{0};
        Gate gate;
        int done = 0;
        CopyPipeline pipeline(ceiling, &cancel, nullptr);
        for (int i = 0; i < 20; ++i) pipeline.Run([&gate] { gate.Pass(); }, [&done] { ++done; });
        const int start = std::min(ceiling, kStartInFlight);
        ASSERT_TRUE(gate.AwaitInside(start));
        EXPECT_EQ(pipeline.WorkersStarted(), start);
        EXPECT_EQ(pipeline.InFlightLimit(), start);
        gate.Open();
        pipeline.Finish();
        EXPECT_EQ(done, 20);
        EXPECT_LE(pipeline.WorkersStarted(), ceiling);
    }
}

}  // namespace
}  // namespace velunor::test
