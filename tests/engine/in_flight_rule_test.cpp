// The in-flight rule on a simulated clock: a link shape says how long one copy takes
// alone and how many copies a second the cores or the server manage at most; with n
// copies in flight they end at min(n / latency, capacity) a second, each taking n over
// that rate (Little's law), and they end in bursts of n. Over a LAN the
// rule must not grow past a few, over a WAN it must grow, and it never passes the
// ceiling the job gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

#include "engine/base/copy_types.h"
#include "engine/copy/in_flight_rule.h"

namespace velunor::test {
namespace {

struct LinkShape {
    const char* name;
    double copySeconds;     // one copy on its own: its round trips and its bytes
    double mostPerSecond;   // copies a second the cores, the disk or a server allow
    int ceiling;            // --parallel N, or the default ceiling
    bool backlog;           // copies wait for a free worker (else the walk sets the pace)
    uint64_t bytes;         // each file's size
    int settlesAt;          // the limit the rule ends with
    int highestAtMost;      // the most it ever tried
};

void PrintTo(const LinkShape& shape, std::ostream* os) { *os << shape.name; }

struct Simulated {
    int settled = 0;
    int highest = 0;
    bool passedCeiling = false;
};

// Feeds the rule with the ends of copies on `shape`, the limit's worth always in
// flight, begun together and ending together (a little irregularly, within 20 %
// either way), as over a slow link; each worker's first copy takes longer.
Simulated Simulate(const LinkShape& shape) {
    InFlightRule rule(kStartInFlight, shape.ceiling);
    auto now = InFlightRule::Clock::time_point{} + std::chrono::hours(1);
    Simulated out;
    unsigned seed = 7;
    int workers = 0;
    for (int burst = 0; burst < 5000 && !rule.Settled(); ++burst) {
        const int n = rule.Limit();
        out.highest = std::max(out.highest, n);
        out.passedCeiling = out.passedCeiling || n > shape.ceiling;
        const int fresh = std::max(0, n - workers);
        workers = std::max(workers, n);
        const double perSecond = std::min(n / shape.copySeconds, shape.mostPerSecond);
        const InFlightRule::Clock::time_point began = now;
        for (int i = 0; i < n && rule.Limit() == n; ++i) {
            seed = seed * 1103515245u + 12345u;
            const double jitter = 0.8 + 0.4 * static_cast<double>((seed >> 16) % 1000) / 1000.0;
            const bool first = i < fresh;
            const double seconds = jitter * n / perSecond * (first ? 1.5 : 1.0);
            const auto ended = began + std::chrono::duration_cast<InFlightRule::Clock::duration>(
                                           std::chrono::duration<double>(seconds));
            now = std::max(now, ended);
            rule.CopyEnded({.began = began, .ended = ended, .bytes = shape.bytes, .backlog = shape.backlog,
                            .workersFirst = first});
        }
    }
    out.settled = rule.Limit();
    out.highest = std::max(out.highest, out.settled);
    return out;
}

class InFlightRuleTest : public ::testing::TestWithParam<LinkShape> {};

TEST_P(InFlightRuleTest, GrowsWhileTheCopiesGoFasterAndNeverPassesTheCeiling) {
    const LinkShape& shape = GetParam();
    const Simulated result = Simulate(shape);
    EXPECT_EQ(result.settled, shape.settlesAt);
    EXPECT_LE(result.highest, shape.highestAtMost);
    EXPECT_FALSE(result.passedCeiling);
}

constexpr uint64_t kSmall = 4096;
constexpr uint64_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Links, InFlightRuleTest,
    ::testing::Values(
        // The cores are the limit from the start: one doubling is tried and undone.
        LinkShape{"Loopback", 0.002, 1500, kDefaultParallelCopies, true, kSmall, 4, 8},
        LinkShape{"Lan", 0.005, 800, kDefaultParallelCopies, true, kSmall, 4, 8},
        // Four copies keep the link half idle; eight fill what the client can do.
        LinkShape{"LanWithRoomForEight", 0.01, 700, kDefaultParallelCopies, true, kSmall, 8, 16},
        // 10 ms round trip, 22 requests a file: each doubling nearly doubles the rate.
        LinkShape{"Wan", 0.22, 1000, kDefaultParallelCopies, true, kSmall, 32, 32},
        LinkShape{"WanUpToTheMostAllowed", 0.22, 1000, kMaxParallelCopies, true, kSmall, 64, 64},
        // A server that manages 40 files a second: 8 nearly reach it; after the doubling
        // to 8 nearly doubled the rate, 32 are tried, bring little and are undone.
        LinkShape{"WanToABusyServer", 0.22, 40, kDefaultParallelCopies, true, kSmall, 8, 32},
        // At 50 a second, 32 still bring 40 % more than 8: kept (16 would have done).
        LinkShape{"WanToAServerThatTakesFifty", 0.22, 50, kDefaultParallelCopies, true, kSmall, 32, 32},
        LinkShape{"WanWithParallel4", 0.22, 1000, 4, true, kSmall, 4, 4},
        LinkShape{"WanWithParallel1", 0.22, 1000, 1, true, kSmall, 1, 1},
        // The walk cannot queue copies as fast as they end: more workers would idle.
        LinkShape{"WanWhereTheWalkSetsThePace", 0.22, 1000, kDefaultParallelCopies, false, kSmall, 4, 4},
        // 8 MiB files over a link of 10 MiB/s: more copies share the same bandwidth.
        LinkShape{"WanOfBigFilesBoundByBandwidth", 1.0, 10.0 / 8, kDefaultParallelCopies, true, 8 * kMiB, 4, 8}),
    [](const auto& info) { return std::string(info.param.name); });

// Before any copy ends the rule knows nothing: it stays at its start.
TEST(InFlightRuleStartTest, StartsAtAFewAndNeverAboveTheCeiling) {
    EXPECT_EQ(InFlightRule(kStartInFlight, kDefaultParallelCopies).Limit(), 4);
    EXPECT_EQ(InFlightRule(kStartInFlight, 2).Limit(), 2);
    EXPECT_TRUE(InFlightRule(kStartInFlight, 2).Settled());
    EXPECT_EQ(InFlightRule(kStartInFlight, 0).Limit(), 1);
}

}  // namespace
}  // namespace velunor::test
