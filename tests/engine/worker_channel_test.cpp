// One worker process driven through its channel: it answers request after
// request, and a wait for it ends when its asker gives up or another thread
// wakes it, the worker then stopped.
#include "engine/worker_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace velunor {
namespace {

namespace fs = std::filesystem;

WorkerChannel::Rules WaitUpTo(std::chrono::seconds most) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    return {[] { return 100; },
            [deadline] {
                return std::chrono::steady_clock::now() < deadline ? WorkerChannel::Next::Wait
                                                                    : WorkerChannel::Next::Abandon;
            },
            nullptr};
}

TEST(WorkerChannel, AWorkerAnswersRequestAfterRequestUntilStopped) {
    const fs::path root = fs::temp_directory_path() / ("velunor-channel-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "報告書.txt") << "abc";

    WorkerChannel worker;
    ASSERT_TRUE(WorkerChannel::Available());
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Setup(CurrentWorkerSetup()));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(worker.Send(WorkerList{"\\\\?\\" + root.string()}));
        WorkerListed listed;
        ASSERT_EQ(worker.Await(listed, WaitUpTo(std::chrono::seconds(30))), WorkerChannel::Ending::Answered);
        EXPECT_EQ(listed.failure, platform::kSuccess);
        std::vector<std::string> names;
        for (const auto& entry : listed.entries) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"sub", "報告書.txt"}));
        EXPECT_TRUE(worker.Running());
    }
    worker.Stop();
    EXPECT_FALSE(worker.Running());
    EXPECT_FALSE(worker.Send(WorkerList{"\\\\?\\" + root.string()}));
    fs::remove_all(root);
}

// No answer is coming (none was asked for): only the asker ends the wait.
TEST(WorkerChannel, AWaitEndsWhenItsAskerGivesUpOrAnotherThreadWakesIt) {
    const struct {
        const char* name;
        bool woken;
        WorkerChannel::Ending ending;
    } cases[] = {
        {"given up by its rules", false, WorkerChannel::Ending::Abandoned},
        {"woken by another thread", true, WorkerChannel::Ending::Gone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerChannel worker;
        ASSERT_TRUE(worker.Start());
        std::thread waker;
        if (c.woken) waker = std::thread([&worker] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            worker.Wake();
        });
        WorkerListed listed;
        // Woken: the rules would give up only after the waker is long overdue.
        const auto ending = worker.Await(listed, WaitUpTo(std::chrono::seconds(c.woken ? 60 : 0)));
        if (waker.joinable()) waker.join();
        EXPECT_EQ(ending, c.ending);
        EXPECT_FALSE(worker.Running());
    }
}

}  // namespace
}  // namespace velunor
