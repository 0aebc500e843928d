#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "log/log_text.h"
#include "res/strings.h"

namespace velunor {
namespace {

struct WidthCase {
    const char* name;
    std::string text;
    int width;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class DisplayWidthTest : public ::testing::TestWithParam<WidthCase> {};

TEST_P(DisplayWidthTest, CountsColumnsPerCodePoint) {
    EXPECT_EQ(DisplayWidth(GetParam().text), GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DisplayWidthTest,
    ::testing::Values(
        WidthCase{"Empty", "", 0},
        WidthCase{"Ascii", "ACL", 3},
        WidthCase{"Kanji", "移行元", 6},
        WidthCase{"LastLatin1", "\u00FF", 1},
        WidthCase{"FirstAboveLatin1", "\u0100", 2},
        WidthCase{"LastOfBasicPlane", "\xEF\xBF\xBF", 2},
        WidthCase{"AboveBasicPlane", "\U0002000B", 4},
        WidthCase{"MixedWithNonBmp", "a\U0002000B\u00E9移", 1 + 4 + 1 + 2},
        WidthCase{"StrayByteCountsAsReplacement", "\xFF", 2},
        WidthCase{"TruncatedSequence", "\xE7\xA7", 4},
        WidthCase{"EncodedSurrogateIsInvalid", "\xED\xA0\x80", 6},
        WidthCase{"ItemWordAccess", "エラー (アクセス)", 17}),
    [](const auto& info) { return std::string(info.param.name); });

// Two arguments into one string of the table: each at its own placeholder, and an
// argument that itself reads like a placeholder stays as it is.
TEST(FormatStringTest, FillsBothPlaceholdersAndLeavesArgumentsAlone) {
    const struct {
        std::string first, second, expected;
    } cases[] = {
        {"データ", "書き込み", "データ (書き込み)"},
        {"%2", "x", "%2 (x)"},
        {"a", "%1", "a (%1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatString(IDS_PART_WITH_STEP, c.first, c.second), c.expected) << c.first;
    EXPECT_EQ(FormatString(IDS_LOG_PASS_VALUE, "2", "10"), "2 回目 (最大 10 回)");
}

TEST(LogLineTextTest, KeepsValidUtf8) {
    const std::string text = "\\\\nas01\\projects\\計画\U0002000B.txt";
    EXPECT_EQ(ToLogLineText(text), text);
}

TEST(LogLineTextTest, ReplacesLineBreaksAndInvalidBytes) {
    EXPECT_EQ(ToLogLineText("a\nb\rc\xFF" "d"), "a\uFFFDb\uFFFDc\uFFFDd");
}

}  // namespace
}  // namespace velunor
