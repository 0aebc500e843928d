// The shared schedule of a bandwidth limit, on a clock the test moves: what each
// read waits, that many copies together keep to the rate over every 10 seconds,
// that a small file never waits its turn for long, and that the schedule a run
// creates is the one a worker process adopts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rate_limit.h"

namespace velunor::platform {
namespace {

constexpr int64_t kSecond = 1'000'000'000;

void StartIdle(RateSchedule& schedule, uint64_t bytesPerSecond, int copies, int64_t nowNs) {
    schedule.bytesPerSecond = static_cast<int64_t>(bytesPerSecond);
    schedule.sliceBytes = RateSliceBytes(bytesPerSecond, copies);
    schedule.freeAtNs.store(nowNs - kRateBurstNs);
}

TEST(RateSchedule, ReadsBackToBackWaitTheirShareOfASecondEach) {
    RateSchedule schedule;
    StartIdle(schedule, 1000, 1, 50 * kSecond);
    const int64_t now = 50 * kSecond;
    // The idle credit (a tenth of a second, 100 bytes) lets the first read start at once.
    EXPECT_EQ(ReserveBytes(schedule, 500, now), 0);
    EXPECT_EQ(ReserveBytes(schedule, 500, now), 400'000'000);
    EXPECT_EQ(ReserveBytes(schedule, 1000, now), 900'000'000);
    // Time that has passed is paid for; time not yet come is waited for.
    EXPECT_EQ(ReserveBytes(schedule, 100, now + kSecond), 900'000'000);
}

TEST(RateSchedule, IdleTimeIsCreditedOnlyUpToTheBurst) {
    RateSchedule schedule;
    StartIdle(schedule, 1000, 1, 0);
    // An hour idle: still only a tenth of a second's bytes go ahead of the rate.
    const int64_t later = 3600 * kSecond;
    EXPECT_EQ(ReserveBytes(schedule, 100, later), 0);
    EXPECT_EQ(ReserveBytes(schedule, 1000, later), 0);
    EXPECT_EQ(ReserveBytes(schedule, 1, later), kSecond);
}

struct SliceCase {
    const char* name;
    uint64_t bytesPerSecond;
    int copies;
    uint64_t slice;
};

void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class RateSliceTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(RateSliceTest, IsAQuarterSecondsShareOfTheCopiesWithAFloor) {
    EXPECT_EQ(RateSliceBytes(GetParam().bytesPerSecond, GetParam().copies), GetParam().slice);
}

INSTANTIATE_TEST_SUITE_P(Rates, RateSliceTest,
                         ::testing::Values(SliceCase{"OneCopy2M", 2 << 20, 1, 512 << 10},
                                           SliceCase{"EightCopies2M", 2 << 20, 8, 64 << 10},
                                           SliceCase{"EightCopies500K", 500 << 10, 8, 16000},
                                           SliceCase{"NoCopiesCountAsOne", 4096, 0, 1024},
                                           SliceCase{"SlowRateHasTheFloor", 1000, 8, 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LoadCase {
    const char* name;
    uint64_t bytesPerSecond;
    int copies;
    int64_t readNs;  // how long one read of a slice takes once its slot has come
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class RateLoadTest : public ::testing::TestWithParam<LoadCase> {};

// Every copy reads slice after slice as fast as it is let; now and then a small
// file asks for its few bytes. Simulated on a clock of its own, event by event.
TEST_P(RateLoadTest, KeepsTheRateOverEveryTenSecondsAndSmallFilesWaitLittle) {
    const LoadCase& c = GetParam();
    RateSchedule schedule;
    const int64_t start = 1000 * kSecond;
    StartIdle(schedule, c.bytesPerSecond, c.copies, start);
    const int64_t end = start + 120 * kSecond;
    std::vector<int64_t> nextAsk(static_cast<size_t>(c.copies), start);
    struct Read { int64_t at; uint64_t bytes; };
    std::deque<Read> reads;
    int64_t longestSmallWait = 0;
    int64_t nextSmall = start + kSecond / 3;
    for (;;) {
        // The copy that asks first goes first; a small file cuts in at its own time.
        const auto copy = std::min_element(nextAsk.begin(), nextAsk.end());
        if (std::min(*copy, nextSmall) >= end) break;
        if (nextSmall <= *copy) {
            const int64_t wait = ReserveBytes(schedule, 300, nextSmall);
            longestSmallWait = std::max(longestSmallWait, wait);
            reads.push_back({nextSmall + wait, 300});
            nextSmall += kSecond * 7 / 10;
            continue;
        }
        const int64_t wait = ReserveBytes(schedule, schedule.sliceBytes, *copy);
        reads.push_back({*copy + wait, schedule.sliceBytes});
        *copy += wait + c.readNs;
    }
    std::sort(reads.begin(), reads.end(), [](const Read& a, const Read& b) { return a.at < b.at; });
    const double perWindow = static_cast<double>(c.bytesPerSecond) * 10;
    for (int64_t from = start; from + 10 * kSecond <= end - kSecond; from += kSecond / 2) {
        uint64_t bytes = 0;
        for (const Read& r : reads)
            if (r.at >= from && r.at < from + 10 * kSecond) bytes += r.bytes;
        EXPECT_NEAR(static_cast<double>(bytes), perWindow, perWindow * 0.1)
            << "10 s from " << (from - start) / 1e9 << " s";
        if (HasFailure()) break;
    }
    EXPECT_LT(longestSmallWait, kSecond / 2);
}

INSTANTIATE_TEST_SUITE_P(Copies, RateLoadTest,
                         ::testing::Values(LoadCase{"OneCopy500K", 500 << 10, 1, 1'000'000},
                                           LoadCase{"EightCopies2M", 2 << 20, 8, 2'000'000},
                                           LoadCase{"EightCopies20M", 20 << 20, 8, 5'000'000},
                                           LoadCase{"SixtyFourCopies500K", 500 << 10, 64, 1'000'000},
                                           LoadCase{"EightCopies1536M", 1536ull << 20, 8, 700'000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A worker adopts the schedule from its descriptor: what it reserves, the run's
// process sees, and the other way round.
TEST(SharedRateLimit, AWorkerProcessReservesOnTheRunsSchedule) {
    const auto limit = SharedRateLimit::Create(1000, 1);
    ASSERT_NE(limit, nullptr);
    const int64_t now = limit->Schedule().freeAtNs.load() + kRateBurstNs;
    ReserveBytes(limit->Schedule(), 100, now);  // the idle credit, gone
    const int descriptor = dup(limit->Descriptor());
    ASSERT_GE(descriptor, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto adopted = SharedRateLimit::Adopt(descriptor);
        const bool same = adopted && adopted->Schedule().id == limit->Schedule().id;
        // A second's worth, reserved in the other process.
        if (same) ReserveBytes(adopted->Schedule(), 1000, now);
        _exit(same ? 0 : 1);
    }
    close(descriptor);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReserveBytes(limit->Schedule(), 1, now), kSecond);
}

TEST(SharedRateLimit, ABadDescriptorGivesNoSchedule) {
    EXPECT_EQ(SharedRateLimit::Adopt(-1), nullptr);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    close(pipeEnds[1]);
    EXPECT_EQ(SharedRateLimit::Adopt(pipeEnds[0]), nullptr) << "a pipe holds no schedule";
}

TEST(CopyRateLimit, ReadsAskForASliceOnlyUnderALimitAndTheScopeEndsIt) {
    EXPECT_EQ(AwaitReadBudget(64 << 20, nullptr), 64u << 20);
    {
        const CopyRateLimitScope scope(1 << 30, 8);
        ASSERT_NE(CopyRateLimit(), nullptr);
        // Within the idle credit: no wait.
        EXPECT_EQ(AwaitReadBudget(64 << 20, nullptr), RateSliceBytes(1 << 30, 8));
        EXPECT_EQ(AwaitReadBudget(100, nullptr), 100u);
        EXPECT_EQ(AwaitReadBudget(0, nullptr), 0u);
    }
    EXPECT_EQ(CopyRateLimit(), nullptr);
    const CopyRateLimitScope none(0, 8);
    EXPECT_EQ(CopyRateLimit(), nullptr);
}

}  // namespace
}  // namespace velunor::platform
