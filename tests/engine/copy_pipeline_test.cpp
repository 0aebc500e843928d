// Copies on several workers, shown where a real server cannot be made to act on
// demand: copies that finish in the opposite order to the walk, and a stop while
// every worker is stalled.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <optional>
#include <mutex>
#include <thread>

#include "engine/copy/copy_pipeline.h"
#include "engine/copy/file_copy.h"
#include "engine/forwarding_file_system.h"
#include "engine/run_harness.h"
#include "engine/walk/tree_walk.h"
#include "log/copy_run_log.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "fakes/stand_in_run.h"
#include "platform/message_queue.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;

constexpr platform::FileTime kTime = 133000000000000000ULL;
const char* const kSource = "\\\\?\\UNC\\nas\\data";
const char* const kDestRoot = "/dest";

// Counts the copies running at once; a copy of a file whose name ends in an even
// digit takes longer, so later files often finish first.
class OverlapCounter final : public ForwardingFileSystem {
public:
    explicit OverlapCounter(platform::FileSystem& inner) : ForwardingFileSystem(inner) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        Running running(*this);
        Delay(order.sourcePath);
        return inner_.Copy(order, progress, cancel);
    }
    int MostAtOnce() const { return most_.load(); }

private:
    struct Running {
        explicit Running(OverlapCounter& c) : c_(c) {
            int now = ++c_.now_;
            int most = c_.most_.load();
            while (now > most && !c_.most_.compare_exchange_weak(most, now)) {
            }
        }
        ~Running() { --c_.now_; }
        OverlapCounter& c_;
    };
    static void Delay(const std::string& source) {
        const char last = source.size() > 4 ? source[source.size() - 5] : '1';  // the digit before ".txt"
        std::this_thread::sleep_for(std::chrono::milliseconds((last - '0') % 2 == 0 ? 40 : 2));
    }
    std::atomic<int> now_{0};
    std::atomic<int> most_{0};
};

// The copy of one file hangs until released, as over a connection that stalled.
class OneStalledFile final : public ForwardingFileSystem {
public:
    OneStalledFile(platform::FileSystem& inner, std::string stalled)
        : ForwardingFileSystem(inner), stalled_(std::move(stalled)) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        if (order.sourcePath == stalled_) {
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(20), [this] { return release_; });
        } else {
            ++others_;
        }
        return inner_.Copy(order, progress, cancel);
    }
    void Release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    int Others() const { return others_.load(); }

private:
    std::string stalled_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::atomic<int> others_{0};
};

// The copy of one file never returns, whatever it is told, as a call stuck in a
// client library; the test lets it go at its end.
class OneCopyThatNeverReturns final : public ForwardingFileSystem {
public:
    OneCopyThatNeverReturns(platform::FileSystem& inner, std::string stuck)
        : ForwardingFileSystem(inner), stuck_(std::move(stuck)) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        if (order.sourcePath != stuck_) {
            ++others_;
            return inner_.Copy(order, progress, cancel);
        }
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return release_; });
        left_ = true;
        changed_.notify_all();
        return platform::kGenericFailure;
    }
    bool AwaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_; });
    }
    // Lets the stuck call return and waits until it has, so nothing outlives the test.
    void ReleaseAndAwait() {
        std::unique_lock lock(mutex_);
        release_ = true;
        changed_.notify_all();
        if (entered_) changed_.wait_for(lock, std::chrono::seconds(20), [this] { return left_; });
    }
    int Others() const { return others_.load(); }

private:
    std::string stuck_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool release_ = false;
    bool left_ = false;
    std::atomic<int> others_{0};
};

class CopyPipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velunor-pipeline-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        logFolder_ = pattern;
        share_.host = "nas";
        share_.SetShareName("data");
    }
    void TearDown() override { fs::remove_all(logFolder_); }

    // Three folders of files, one that cannot be copied, one already at the
    // destination and unchanged, one folder that cannot be created.
    static void Fill(platform::FakeFileSystem& fake) {
        fake.AddFolder(kDestRoot);
        for (const char* folder : {"", "\\a", "\\a\\b", "\\c"})
            for (int i = 0; i < 10; ++i)
                fake.AddFile(std::string(kSource) + folder + "\\f" + std::to_string(i) + ".txt",
                             "content " + std::to_string(i), kTime);
        fake.AddFolder(std::string(kSource) + "\\refused");
        fake.AddFile(std::string(kSource) + "\\refused\\x1.txt", "x", kTime);
        fake.FailOn(platform::FakeOp::Copy, std::string(kSource) + "\\a\\f3.txt", platform::kGenericFailure);
        fake.FailOn(platform::FakeOp::CreateFolder, std::string(kDestRoot) + "\\data\\refused",
                    platform::kAccessDenied);
        fake.AddFolder(std::string(kDestRoot) + "\\data\\c");
        fake.AddFile(std::string(kDestRoot) + "\\data\\c\\f5.txt", "content 5", kTime);
    }

    struct Outcome {
        std::optional<WalkResult> result;  // none: the walk did not return
        std::string log;
        int mostAtOnce = 0;
        size_t fileDone = 0;
        int32_t differences = 0;
    };

    Outcome Walk(int workers) {
        platform::FakeFileSystem fake;
        Fill(fake);
        OverlapCounter files(fake);
        platform::FakeNetworkClient network;
        platform::FakeSecurityService security;
        platform::FakeAccountLookup accounts;
        StandInRun run({&files, &network, &security, &accounts});
        const std::string folder = logFolder_ + "/" + std::to_string(workers);
        fs::create_directories(folder);
        LogFile log(folder, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), kDestRoot, CurrentLogTime());
        platform::Event stop{platform::Event::ResetMode::Auto};
        CancelFlag cancel{0};
        platform::MessageQueue window;
        CopyProgress progress;
        Outcome outcome;
        CopyPipeline pipeline(workers, &cancel, &progress);
        outcome.result = WalkTree({.destRoot = kDestRoot, .context = run.Context()}, share_, "", "\\data",
                                  {stop, &cancel, &outcome.differences, &window, log, nullptr, &progress, &pipeline});
        outcome.log = ReadWholeFile(log.ResultLogPath());
        outcome.mostAtOnce = files.MostAtOnce();
        while (auto m = window.Take(0)) outcome.fileDone += m->message == platform::WM_COPY_FILE_DONE ? 1 : 0;
        return outcome;
    }

    std::string logFolder_;
    CShare share_;
};

TEST_F(CopyPipelineTest, CopiesOverlapAndEveryOutcomeIsLoggedInWalkOrder) {
    const Outcome one = Walk(1);
    EXPECT_EQ(one.mostAtOnce, 1);
    EXPECT_EQ(one.result, WalkFailure);
    EXPECT_NE(one.log.find(LoadString(IDS_ITEM_SKIPPED) + " : \\\\nas\\data\\c\\f5.txt"), std::string::npos)
        << one.log;
    EXPECT_NE(one.log.find(LoadString(IDS_ITEM_ERROR) + " : \\\\nas\\data\\a\\f3.txt"), std::string::npos);
    EXPECT_NE(one.log.find(LoadString(IDS_ITEM_ERROR) + " : \\\\nas\\data\\refused"), std::string::npos);

    for (int workers : {2, 4, 8, 16, 64}) {
        SCOPED_TRACE(workers);
        const Outcome many = Walk(workers);
        EXPECT_GE(many.mostAtOnce, 2);
        EXPECT_EQ(many.result, one.result);
        EXPECT_EQ(many.differences, one.differences);
        EXPECT_EQ(many.fileDone, one.fileDone);
        EXPECT_EQ(WithoutTimes(many.log), WithoutTimes(one.log));
    }
}

// A walk with four workers over `files`, on a thread of its own.
class BackgroundWalk {
public:
    BackgroundWalk(platform::FileSystem& files, const std::string& logFolder, const CShare& share,
                   uint32_t watchdogMs = kDefaultCopyWatchdogMs)
        : run_({&files, &network_, &security_, &accounts_}, watchdogMs),
          log_(logFolder, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true)),
          pipeline_(4, &cancel_, &progress_) {
        log_.BeginRun(LoadString(IDS_OFF), kDestRoot, CurrentLogTime());
        walked_ = std::async(std::launch::async, [this, &share] {
            return WalkTree({.destRoot = kDestRoot, .context = run_.Context()}, share, "", "\\data",
                            {stop_, &cancel_, &differences_, nullptr, log_, nullptr, &progress_, &pipeline_});
        });
    }
    void RequestStop() {
        cancel_.store(1);
        stop_.Set();
    }
    // The walk's result, or none when it did not end in time.
    std::optional<WalkResult> Result() {
        if (walked_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) return std::nullopt;
        return walked_.get();
    }
    std::string ResultLog() const { return ReadWholeFile(log_.ResultLogPath()); }
    const CopyProgress& Progress() const { return progress_; }

private:
    platform::FakeNetworkClient network_;
    platform::FakeSecurityService security_;
    platform::FakeAccountLookup accounts_;
    StandInRun run_;
    LogFile log_;
    platform::Event stop_{platform::Event::ResetMode::Auto};
    CancelFlag cancel_{0};
    int32_t differences_ = 0;
    CopyProgress progress_;
    CopyPipeline pipeline_;
    std::future<WalkResult> walked_;
};

TEST_F(CopyPipelineTest, AStalledCopyHoldsUpNoOtherWorkerAndKeepsItsPlaceInTheLog) {
    platform::FakeFileSystem fake;
    Fill(fake);
    OneStalledFile files(fake, std::string(kSource) + "\\f0.txt");
    BackgroundWalk walk(files, logFolder_, share_);
    // Every other file to copy (38: one is unchanged) is copied while the first one hangs.
    for (int i = 0; i < 1000 && files.Others() < 38; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(files.Others(), 38);
    // The display names the copy the run waits for, not the last one begun.
    for (int i = 0; i < 1000 && walk.Progress().Current().inFlight != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(walk.Progress().Current().inFlight, 1u);
    EXPECT_EQ(walk.Progress().CurrentFile(), "\\\\nas\\data\\f0.txt");
    files.Release();
    ASSERT_EQ(walk.Result(), WalkFailure);
    const std::string result = walk.ResultLog();
    const size_t first = result.find(" : \\\\nas\\data\\f0.txt");
    ASSERT_NE(first, std::string::npos) << result;
    EXPECT_LT(first, result.find(" : \\\\nas\\data\\f1.txt"));
}

TEST_F(CopyPipelineTest, AStopWhileEveryWorkerIsStalledEndsTheWalkAsStoppedWithNothingHalfCopied) {
    platform::FakeFileSystem fake;
    Fill(fake);
    fake.StallCopies(true);
    BackgroundWalk walk(fake, logFolder_, share_);
    for (int i = 0; i < 500 && fake.CopyCalls() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fake.CopyCalls(), 4);  // one stalled copy a worker, the rest queued
    walk.RequestStop();
    ASSERT_EQ(walk.Result(), WalkCancelled);
    EXPECT_EQ(fake.CopyCalls(), 4);  // nothing queued was begun after the stop
    for (const std::string& path : fake.AllPaths()) EXPECT_EQ(path.find(".partial"), std::string::npos) << path;
    const std::string result = walk.ResultLog();
    // A stopped folder has no line of its own.
    EXPECT_EQ(result.find(" : \\\\nas\\data\r\n"), std::string::npos) << result;
}

struct NeverReturningCase {
    const char* label;
    bool stop;         // the user stops the run while the call hangs
    WalkResult walkResult;  // what the walk ends with
};

void PrintTo(const NeverReturningCase& c, std::ostream* os) { *os << c.label; }

class NeverReturningCopyTest : public CopyPipelineTest, public ::testing::WithParamInterface<NeverReturningCase> {};

// A call that never returns is abandoned: by the watchdog, and the run goes on
// with every other file; or by a stop, and the run ends as stopped.
TEST_P(NeverReturningCopyTest, IsAbandonedAndTheRunEnds) {
    const NeverReturningCase& c = GetParam();
    platform::FakeFileSystem fake;
    Fill(fake);
    OneCopyThatNeverReturns files(fake, std::string(kSource) + "\\f0.txt");
    {
        BackgroundWalk walk(files, logFolder_, share_, c.stop ? 600000 : 300);
        ASSERT_TRUE(files.AwaitEntered());
        if (c.stop) walk.RequestStop();
        EXPECT_EQ(walk.Result(), c.walkResult);
        const std::string result = walk.ResultLog();
        if (!c.stop) {
            EXPECT_EQ(files.Others(), 38);  // every other file to copy (one is unchanged)
            const size_t stuck = result.find(LoadString(IDS_ITEM_ERROR) + " : \\\\nas\\data\\f0.txt");
            ASSERT_NE(stuck, std::string::npos) << result;
            EXPECT_LT(stuck, result.find(" : \\\\nas\\data\\f1.txt"));
        }
    }
    files.ReleaseAndAwait();
}

INSTANTIATE_TEST_SUITE_P(Cases, NeverReturningCopyTest,
                         ::testing::Values(NeverReturningCase{"Watchdog", false, WalkFailure},
                                           NeverReturningCase{"Stop", true, WalkCancelled}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
