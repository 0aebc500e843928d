// The passes of a job: which pass is the last one, and what the series reports. The
// passes are scripted: a real pass that fails on other items in every pass, or copies
// something in every pass, cannot be made to order.
#include "engine/job/pass_loop.h"
#include "engine/result_printing.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace velunor {
namespace {

FailureSet Failed(std::vector<std::string> paths) {
    FailureSet set;
    for (const std::string& path : paths) set.Add(1, path);
    return set;
}

PassReport Clean(uint64_t copied) {
    PassReport r;
    r.differences = copied > 0;
    r.filesCopied = copied;
    r.bytesCopied = copied * 100;
    return r;
}

PassReport Failing(uint64_t copied, std::vector<std::string> paths) {
    PassReport r = Clean(copied);
    r.runResult = RunResult::Failed;
    r.differences = true;
    r.filesFailed = paths.size();
    r.failures = Failed(std::move(paths));
    return r;
}

PassReport Stopped() {
    PassReport r = Clean(1);
    r.runResult = RunResult::Stopped;
    r.stopped = true;
    return r;
}

// A pass that ended by itself while its stop was being confirmed.
PassReport FinishedBeforeItsStop(PassReport r) {
    r.stopCameLate = true;
    return r;
}

struct Case {
    const char* name;
    RepeatSettings settings;
    std::vector<PassReport> script;  // the last entry repeats if more passes run
    int stopAfterPass;               // a stop confirmed once this pass has ended; 0 never
    PassesEnd end;
    int passes;
    RunResult outcome;
};

// Printed for a case, by ctest's list and a failure alike, instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> Cases() {
    const PassReport a = Failing(0, {"\\\\nas\\s\\a.txt"});
    return {
        {"OnePassWithoutRepeat", {false, 10}, {Failing(3, {"x"})}, 0, PassesEnd::Once, 1, RunResult::Failed},
        {"RepeatUntilNothingDiffers", {true, 10}, {Clean(5), Clean(2), Clean(0)}, 0, PassesEnd::NoDifferences, 3, RunResult::Done},
        {"SameFailureTwiceWithNothingCopiedEnds", {true, 10}, {Failing(4, {"\\\\nas\\s\\a.txt"}), a}, 0,
         PassesEnd::SameFailures, 2, RunResult::Failed},
        {"SameFailureButSomethingCopiedGoesOn", {true, 10},
         {Failing(4, {"a"}), Failing(1, {"a"}), Failing(0, {"a"})}, 0, PassesEnd::SameFailures, 3, RunResult::Failed},
        {"OtherFailuresGoOnToTheLimit", {true, 4},
         {Failing(0, {"a"}), Failing(0, {"b"}), Failing(0, {"a"}), Failing(0, {"a", "b"})}, 0,
         PassesEnd::PassLimit, 4, RunResult::Failed},
        {"FewerFailuresAreNotTheSame", {true, 10}, {Failing(0, {"a", "b"}), Failing(0, {"a"}), Failing(0, {"a"})},
         0, PassesEnd::SameFailures, 3, RunResult::Failed},
        {"AFileCopiedInEveryPassEndsAtTheLimit", {true, 3}, {Clean(1)}, 0, PassesEnd::PassLimit, 3, RunResult::Done},
        {"LimitOfOne", {true, 1}, {Failing(0, {"a"})}, 0, PassesEnd::PassLimit, 1, RunResult::Failed},
        {"AStoppedPassEndsThePasses", {true, 10}, {Clean(1), Stopped()}, 0, PassesEnd::Stopped, 2, RunResult::Stopped},
        {"AStopConfirmedAfterAPassEndedEndsThem", {true, 10}, {Clean(1)}, 1, PassesEnd::Stopped, 1, RunResult::Stopped},
        {"AStopWithoutRepeatIsStillAStop", {false, 10}, {Clean(1)}, 1, PassesEnd::Stopped, 1, RunResult::Stopped},
        // The pass's own result stands; only no further pass runs.
        {"AStopThePassOutranEndsThePassesAsItEnded", {true, 10}, {Clean(1), FinishedBeforeItsStop(Clean(2))}, 0,
         PassesEnd::FinishedBeforeStop, 2, RunResult::Done},
        {"AStopThePassOutranKeepsItsFailures", {false, 10}, {FinishedBeforeItsStop(Failing(1, {"a"}))}, 0,
         PassesEnd::FinishedBeforeStop, 1, RunResult::Failed},
    };
}

class PassLoopTest : public testing::TestWithParam<Case> {};

TEST_P(PassLoopTest, EndsWhereTheRuleSays) {
    const Case& c = GetParam();
    int ran = 0;
    std::vector<int> numbers;
    const PassSeries series = RunPasses(
        c.settings,
        [&](int number) {
            numbers.push_back(number);
            return c.script[std::min<size_t>(ran++, c.script.size() - 1)];
        },
        [&] { return c.stopAfterPass != 0 && ran >= c.stopAfterPass; });
    EXPECT_EQ(series.end, c.end);
    EXPECT_EQ(series.passes, c.passes);
    EXPECT_EQ(ran, c.passes);
    EXPECT_EQ(series.Outcome(), c.outcome);
    std::vector<int> expectedNumbers;
    for (int n = 1; n <= c.passes; ++n) expectedNumbers.push_back(n);
    EXPECT_EQ(numbers, expectedNumbers);
}

INSTANTIATE_TEST_SUITE_P(Rules, PassLoopTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(PassLoopTotals, CountEveryPassAndReportTheLast) {
    const std::vector<PassReport> script = {Clean(7), Failing(2, {"a"}), Clean(0)};
    size_t next = 0;
    const PassSeries series = RunPasses({true, 10}, [&](int) { return script[next++]; }, {});
    EXPECT_EQ(series.totalFilesCopied, 9u);
    EXPECT_EQ(series.totalBytesCopied, 900u);
    EXPECT_EQ(series.last.filesCopied, 0u);
    EXPECT_EQ(series.Outcome(), RunResult::Done);
}

TEST(FailureSetTest, TheSameItemsInAnyOrderCompareEqualAndOthersDoNot) {
    FailureSet ab, ba, a, fileA;
    ab.Add(1, "a");
    ab.Add(2, "b");
    ba.Add(2, "b");
    ba.Add(1, "a");
    a.Add(1, "a");
    fileA.Add(2, "a");  // the same path as a folder is another item
    EXPECT_EQ(ab, ba);
    EXPECT_NE(ab, a);
    EXPECT_NE(a, fileA);
    EXPECT_TRUE(FailureSet{}.Empty());
    EXPECT_FALSE(a.Empty());
}

}  // namespace
}  // namespace velunor
