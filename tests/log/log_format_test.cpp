/*
 * Checks the text helpers behind the logs on their own, without writing a file: durations, folder
 * trimming, base names, local times and padded labels. Most are table tests, where a case holds
 * the input and the expected text and its name becomes part of the test name. Suites whose result
 * depends on the local time zone build on logtest::LogTest; the others use plain GoogleTest
 * fixtures.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "log/log_format.h"
#include "log_test_support.h"

namespace velunor {
namespace {

using logtest::kStart;

struct DurationCase {
    const char* name;
    // Offset from kStart to the end of the run; a negative one puts the end before the start.
    LogTime seconds;
    const char* text;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class ProcessingTimeTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(ProcessingTimeTest, FormatsDifference) {
    EXPECT_EQ(FormatProcessingTime(kStart, kStart + GetParam().seconds), GetParam().text);
}

// Fields are at least two characters wide, and hours may grow beyond that. For -7261 seconds,
// division toward zero leaves -2 hours, -1 minute and -1 second, each with its own sign.
INSTANTIATE_TEST_SUITE_P(
    Durations, ProcessingTimeTest,
    ::testing::Values(DurationCase{"SameSecond", 0, "00:00:00"},
                      DurationCase{"Minutes", 7 * 60 + 34, "00:07:34"},
                      DurationCase{"HundredsOfHours", 123 * 3600 + 4 * 60 + 5, "123:04:05"},
                      DurationCase{"NegativeSeconds", -65, "00:-1:-5"},
                      DurationCase{"NegativeHours", -(2 * 3600 + 61), "-2:-1:-1"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FolderCase {
    const char* name;
    const char* folder;
    const char* trimmed;
    const char* baseName;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

// LogTest is already a GoogleTest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class LogFolderTest : public logtest::LogTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LogFolderTest, TrimsAndComposesBaseName) {
    const std::string trimmed = TrimLogFolder(GetParam().folder);
    EXPECT_EQ(trimmed, GetParam().trimmed);
    // The base name is formed from the trimmed folder, in the order a log has to follow, since
    // LogBaseName adds its own slash.
    EXPECT_EQ(LogBaseName(trimmed, "velunor", kStart), GetParam().baseName);
}

// Trimming stops at a single slash, so the root is not emptied into a relative path, and joining
// adds no second slash to it. An empty folder stays empty and gives a bare name.
INSTANTIATE_TEST_SUITE_P(
    Folders, LogFolderTest,
    ::testing::Values(
        FolderCase{"DrivePath", R"(D:\logs)", R"(D:\logs)", R"(D:\logs/velunor_202405140905)"},
        FolderCase{"TrailingSlashes", "/var/log/v///", "/var/log/v",
                   "/var/log/v/velunor_202405140905"},
        FolderCase{"TrailingBackslashKept", R"(D:\logs\)", R"(D:\logs\)",
                   R"(D:\logs\/velunor_202405140905)"},
        FolderCase{"Empty", "", "", "velunor_202405140905"},
        FolderCase{"RootStaysRoot", "///", "/", "/velunor_202405140905"}),
    [](const auto& info) { return std::string(info.param.name); });

class LocalTimeTest : public logtest::LogTest {};

TEST_F(LocalTimeTest, StampAndTimesFollowLocalZone) {
    EXPECT_EQ(RunStamp(kStart), "202405140905");
    EXPECT_EQ(FormatLocalTime("%Y/%m/%d %H:%M:%S", kStart), "2024/05/14 09:05:07");

    // The same instant is formatted again after the zone changes, which shows that the zone is
    // looked up at each call and not remembered from the first.
    logtest::UseTimeZone("JST-9");
    EXPECT_EQ(RunStamp(kStart), "202405141805");
    EXPECT_EQ(FormatLocalTime("%Y/%m/%d %H:%M:%S", kStart), "2024/05/14 18:05:07");
}

TEST_F(LocalTimeTest, StampPadsEveryFieldButYear) {
    // 2001-02-03 04:05:59 UTC
    EXPECT_EQ(RunStamp(981173159), "200102030405");
}

struct LabelCase {
    const char* name;
    const char* label;
    int width;
    int spaces;  // padding expected between the label and " : "
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.name; }

class LabelLineTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelLineTest, PadsLabelToWidthInColumns) {
    const std::string expected =
        std::string(GetParam().label) + std::string(GetParam().spaces, ' ') + " : v";
    EXPECT_EQ(LabelLine(GetParam().label, GetParam().width, "v"), expected);
}

// Widths are display columns, not bytes or characters: 結果 takes 4 of 14 and leaves 10. A label
// wider than the block is neither cut nor padded. A character beyond the BMP counts as 4, so with
// 移 it takes 6 of 9 and leaves 3. The é counts as 1 although it has two bytes in UTF-8, so début
// leaves 1 of 6.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelLineTest,
    ::testing::Values(LabelCase{"Kanji", "結果", 14, 10},
                      LabelCase{"AsWideAsBlock", "強制フルコピー", 14, 0},
                      LabelCase{"WiderThanBlock", "コピーをスキップしたファイル数", 14, 0},
                      LabelCase{"NonBmpCountsFour", "\U0002000B", 6, 2},
                      LabelCase{"NonBmpWithKanji", "\U0002000B移", 9, 3},
                      LabelCase{"Latin1CountsOne", "d\u00E9but", 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The thread test builds its expected text from kRuleLine itself and would not notice a change in
// length; this check does.
TEST(RuleLineTest, IsFiftyHyphens) { EXPECT_EQ(kRuleLine, std::string(50, '-')); }

}  // namespace
}  // namespace velunor
