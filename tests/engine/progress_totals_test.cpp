// What a progress display makes of a pass against its sources' totals: the count
// of a tree, the bytes dealt with, the percentage and the time left.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "engine/base/copy_progress.h"
#include "engine/copy/progress_estimate.h"
#include "engine/walk/source_totals.h"
#include "engine/base/tree_count.h"
#include "fakes/fake_file_system.h"
#include "fakes/stand_in_run.h"
#include "platform/services.h"

namespace velunor {
namespace {

constexpr platform::FileTime kTime = 133000000000000000ULL;

struct EstimateCase {
    const char* name;
    ProgressReading reading;
    std::optional<int> percent;
    std::optional<uint64_t> secondsLeft;
};

void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, PercentOfBytesAndTimeLeftFromFilesAndBytes) {
    const EstimateCase& c = GetParam();
    const ProgressEstimate estimate = EstimateProgress(c.reading);
    EXPECT_EQ(estimate.percent, c.percent);
    EXPECT_EQ(estimate.secondsLeft, c.secondsLeft);
}

constexpr uint64_t kMiB = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateTest,
    ::testing::Values(
        EstimateCase{"NothingBeforeTheTotals", {false, 10, 10 * kMiB, 5, 5 * kMiB, 60}, std::nullopt, std::nullopt},
        // A file weighs a MiB beside its bytes: half the files and half the bytes is half the way.
        EstimateCase{"HalfWay", {true, 10, 10 * kMiB, 5, 5 * kMiB, 60}, 50, 60},
        // The percentage weighs the files as the time left does: 100 s for half the work.
        EstimateCase{"PercentWeighsFilesAsTheTimeLeftDoes", {true, 100, 100 * kMiB, 90, 10 * kMiB, 100}, 50, 100},
        // One large file done early, most of many small ones still ahead (396 of 2014 files,
        // 2.9 of 3.0 GiB): not 96 %, and a time left that is not a few seconds.
        EstimateCase{"ManySmallFilesAfterALargeOne",
                     {true, 2014, 3072 * kMiB, 396, 2970 * kMiB, 600}, 66, 307},
        EstimateCase{"TooEarlyForATimeLeft", {true, 10, 10 * kMiB, 5, 5 * kMiB, 1}, 50, std::nullopt},
        EstimateCase{"NothingDoneYet", {true, 10, 10 * kMiB, 0, 0, 30}, 0, std::nullopt},
        EstimateCase{"EmptyFilesGoByCount", {true, 4, 0, 1, 0, 10}, 25, 30},
        EstimateCase{"AnEmptySourceIsDone", {true, 0, 0, 0, 0, 0}, 100, 0},
        // Files that grew or appeared after the count never take it past the end.
        EstimateCase{"NeverPastTheEnd", {true, 2, 1000, 3, 5000, 10}, 100, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BytesDoneTest, EndedFilesCountWholeAndFilesInFlightWhatTheyMoved) {
    CopyProgress progress;
    { CopyProgress::FileTicket skipped = progress.BeginFile("a", 1000); }
    CopyProgress::FileTicket halfway = progress.BeginFile("b", 400);
    halfway.MovedBytes()->store(100);
    CopyProgress::FileTicket retried = progress.BeginFile("c", 50);
    retried.MovedBytes()->store(80);  // counted again after a reconnect
    EXPECT_EQ(progress.BytesDone(), 1000u + 100u + 50u);
    halfway = {};
    EXPECT_EQ(progress.BytesDone(), 1000u + 400u + 50u);
}

TEST(DurationTest, MinutesAndSecondsHoursOnlyWhenThereAreAny) {
    EXPECT_EQ(FormatDuration(0), "0:00");
    EXPECT_EQ(FormatDuration(65), "1:05");
    EXPECT_EQ(FormatDuration(3600 + 2 * 60 + 3), "1:02:03");
    EXPECT_EQ(FormatDuration(-5), "0:00");
}

class TreeCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_.AddFile("\\\\nas\\data\\a.txt", "12345", kTime);
        fake_.AddFile("\\\\nas\\data\\sub\\b.txt", "123", kTime);
        fake_.AddFile("\\\\nas\\data\\sub\\deeper\\c.txt", "1", kTime);
        fake_.AddFile("\\\\nas\\data\\sub\\deeper\\empty.txt", "", kTime);
        fake_.AddFolder("\\\\nas\\data\\nothing");
        // A link the copy never follows holds nothing for it.
        fake_.AddFile("\\\\nas\\data\\link", "not counted", kTime, platform::kAttrReparsePoint);
        fake_.AddFile("\\\\nas\\other\\d.txt", "1234567", kTime);
    }
    platform::FakeFileSystem fake_;
    StandInRun services_{{&fake_, nullptr, nullptr, nullptr}};
};

TEST_F(TreeCountTest, CountsFilesAndBytesBelowTheRoot) {
    TreeCount count;
    int reports = 0;
    ASSERT_TRUE(CountTree("\\\\?\\UNC\\nas\\data", nullptr, count, [&](const TreeCount&) { ++reports; }));
    EXPECT_EQ(count.files, 4u);
    EXPECT_EQ(count.bytes, 9u);
    EXPECT_EQ(count.folders, 4u);
    EXPECT_EQ(count.foldersNotListed, 0u);
    EXPECT_EQ(reports, 4);  // one after each folder
}

TEST_F(TreeCountTest, AFolderThatCannotBeListedIsToldAndTheRestCounted) {
    fake_.FailOn(platform::FakeOp::List, "\\\\nas\\data\\sub\\deeper", platform::kAccessDenied);
    TreeCount count;
    ASSERT_TRUE(CountTree("\\\\?\\UNC\\nas\\data", nullptr, count, {}));
    EXPECT_EQ(count.files, 2u);
    EXPECT_EQ(count.bytes, 8u);
    EXPECT_EQ(count.foldersNotListed, 1u);
}

TEST_F(TreeCountTest, AStopEndsTheCount) {
    CancelFlag stop{0};
    TreeCount count;
    EXPECT_FALSE(CountTree("\\\\?\\UNC\\nas\\data", &stop, count, [&](const TreeCount&) { stop.store(1); }));
    EXPECT_EQ(count.folders, 1u);
}

TEST_F(TreeCountTest, SourceTotalsAddUpEveryShareAndThenAreKnown) {
    CShare data, other;
    data.host = other.host = "nas";
    data.SetShareName("data");
    other.SetShareName("other");
    CopyProgress progress;
    SourceTotals totals({data, other}, progress, NamePatterns(), *services_.Context());
    for (int i = 0; i < 500 && !progress.totalsKnown.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(progress.totalsKnown.load());
    EXPECT_EQ(progress.totalFiles.load(), 5u);
    EXPECT_EQ(progress.totalBytes.load(), 16u);
}

// A held-off count starts once a copy of the pass has ended, copied or failed, or the
// hold-off has gone by; a pass that ends before either counts nothing.
TEST_F(TreeCountTest, AHeldOffCountWaitsForACopyToEndOrTheHoldOff) {
    struct Case {
        const char* name;
        std::chrono::milliseconds holdOff;
        uint64_t copied;
        uint64_t failed;
        bool counted;
    };
    constexpr std::chrono::milliseconds kLong = std::chrono::hours(1);
    const Case cases[] = {
        {"nothing copied yet", kLong, 0, 0, false},
        {"a copy ended", kLong, 1, 0, true},
        {"a copy failed", kLong, 0, 1, true},
        {"the hold-off went by", std::chrono::milliseconds(20), 0, 0, true},
    };
    CShare data;
    data.host = "nas";
    data.SetShareName("data");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CopyProgress progress;
        {
            SourceTotals totals({data}, progress, NamePatterns(), *services_.Context(), c.holdOff);
            progress.filesCopied = c.copied;
            progress.filesFailed = c.failed;
            for (int i = 0; c.counted && i < 500 && !progress.totalsKnown.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(progress.totalsKnown.load(), c.counted);
        EXPECT_EQ(progress.totalFiles.load(), c.counted ? 4u : 0u);
    }
}

}  // namespace
}  // namespace velunor
