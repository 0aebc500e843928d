// One worker process driven through its channel: it answers request after
// request, a wait for it ends when its asker gives up or another thread wakes
// it, the worker then stopped, and its copies keep to the bandwidth limit its
// set-up brought, whether it was forked from the launcher or started from its
// program.
#include "engine/workers/worker_channel.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/service/file_worker_service.h"
#include "platform/rate_limit.h"
#include "platform/reconnect.h"
#include "platform/worker_launcher.h"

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
    ASSERT_TRUE(worker.Setup(CurrentWorkerSetup(platform::kDefaultReconnectLimitMs)));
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

// Copies one file in a worker whose set-up brings this process's limit: "" when
// the worker reserved the copy's bytes on this process's schedule, else what went
// wrong. Asserts nothing itself, so that a forked child can report it too.
std::string CopiedOnTheOwnersSchedule(const fs::path& root) {
    constexpr uint64_t kRate = 8 << 20;
    constexpr size_t kBytes = 1 << 20;  // an eighth of a second at the rate
    fs::remove_all(root);
    fs::create_directories(root / "out");
    std::ofstream(root / "data.bin", std::ios::binary) << std::string(kBytes, 'd');

    const platform::CopyRateLimitScope scope(kRate, 1);
    const auto limit = platform::CopyRateLimit();
    if (!limit) return "no schedule was made";
    const int64_t before = limit->Schedule().freeAtNs.load();

    WorkerChannel worker;
    if (!worker.Start()) return "no worker started";
    const WorkerSetup setup = CurrentWorkerSetup(platform::kDefaultReconnectLimitMs);
    if (setup.rateLimitId != limit->Schedule().id) return "the set-up does not name the limit";
    WorkerCopy copy;
    copy.request.source = "\\\\?\\" + (root / "data.bin").string();
    copy.request.destination = "\\\\?\\" + (root / "out" / "data.bin").string();
    if (!worker.Setup(setup) || !worker.Send(copy)) return "the worker took no request";
    WorkerDone done;
    if (worker.Await(done, WaitUpTo(std::chrono::seconds(30))) != WorkerChannel::Ending::Answered)
        return "no answer";
    if (done.result != CopyDone) return "the copy failed: " + std::to_string(static_cast<int>(done.result));
    std::ifstream copied(root / "out" / "data.bin", std::ios::binary);
    if (std::string(std::istreambuf_iterator<char>(copied), {}) != std::string(kBytes, 'd'))
        return "the copy differs";
    // Every read reserves its share of a second: the worker's reads moved the
    // schedule by the whole file's (less a nanosecond of rounding a read).
    const int64_t moved = limit->Schedule().freeAtNs.load() - before;
    const int64_t cost = static_cast<int64_t>(kBytes * 1'000'000'000ull / kRate);
    if (moved < cost - 1000) return "the schedule moved " + std::to_string(moved) + " ns of " + std::to_string(cost);
    return "";
}

TEST(WorkerChannel, AWorkerStartedFromItsProgramCopiesOnTheOwnersSchedule) {
    const fs::path root = fs::temp_directory_path() / ("velunor-limit-" + std::to_string(::getpid()));
    ASSERT_FALSE(platform::HasWorkerLauncher());
    EXPECT_EQ(CopiedOnTheOwnersSchedule(root), "");
    fs::remove_all(root);
}

// The launcher must be started while its process has one thread: a child of
// this test's process has, and tells how its copy went by its exit status.
TEST(WorkerChannel, AWorkerForkedFromTheLauncherCopiesOnTheOwnersSchedule) {
    const fs::path root = fs::temp_directory_path() / ("velunor-limit-forked-" + std::to_string(::getpid()));
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        platform::StartWorkerLauncher(&ServeFileWork);
        const std::string why = platform::HasWorkerLauncher() ? CopiedOnTheOwnersSchedule(root) : "no launcher";
        const ssize_t written = write(report[1], why.data(), why.size());
        _exit(written == static_cast<ssize_t>(why.size()) ? 0 : 1);
    }
    close(report[1]);
    std::string why;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) why.append(buffer, static_cast<size_t>(n));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(why, "");
    fs::remove_all(root);
}

}  // namespace
}  // namespace velunor
