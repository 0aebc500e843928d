// The bandwidth limit as written on the command line and in the main dialog's box:
// what each spelling means in bytes a second, and which ones are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "engine/copy/byte_rate.h"

namespace velunor {
namespace {

struct RateCase {
    const char* name;
    const char* text;
    bool accepted;
    uint64_t bytesPerSecond;  // when accepted
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name << " \"" << c.text << "\""; }

class ByteRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(ByteRateTest, ReadsTheRateOrRefusesIt) {
    const RateCase& c = GetParam();
    uint64_t rate = 12345;
    ASSERT_EQ(ParseByteRate(c.text, rate), c.accepted) << c.text;
    EXPECT_EQ(rate, c.accepted ? c.bytesPerSecond : 12345u) << "a refused text leaves the value alone";
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ByteRateTest,
    ::testing::Values(RateCase{"Kibibytes", "500K", true, 512000},
                      RateCase{"Mebibytes", "20M", true, 20971520},
                      RateCase{"GibibytesWithADecimal", "1.5G", true, 1610612736},
                      RateCase{"LowerCaseUnit", "2m", true, 2097152},
                      RateCase{"PlainBytes", "4096", true, 4096},
                      RateCase{"DecimalRoundsDown", "0.1K", true, 102},
                      RateCase{"NineDecimals", "1.000000001G", true, 1073741825},
                      RateCase{"TheLargest", "1024G", true, 1ull << 40},
                      RateCase{"Zero", "0", false, 0},
                      RateCase{"ZeroWithAUnit", "0M", false, 0},
                      RateCase{"RoundsDownToZero", "0.0001K", false, 0},
                      RateCase{"Negative", "-5M", false, 0},
                      RateCase{"PlusSign", "+5M", false, 0},
                      RateCase{"Empty", "", false, 0},
                      RateCase{"UnitAlone", "M", false, 0},
                      RateCase{"Garbage", "fast", false, 0},
                      RateCase{"BytesSuffix", "20MB", false, 0},
                      RateCase{"TerabytesUnknown", "1T", false, 0},
                      RateCase{"Exponent", "1e6", false, 0},
                      RateCase{"Blank", " 20M", false, 0},
                      RateCase{"PointWithoutDecimals", "20.M", false, 0},
                      RateCase{"DecimalsWithoutWhole", ".5M", false, 0},
                      RateCase{"TwoPoints", "1.2.3M", false, 0},
                      RateCase{"TenDecimals", "1.0000000001G", false, 0},
                      RateCase{"JustAboveTheLargest", "1099511627777", false, 0},
                      RateCase{"AboveTheLargestByItsUnit", "1025G", false, 0},
                      RateCase{"Overflow", "99999999999999999999999999G", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

class DialogRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(DialogRateTest, ReadsMegabytesOrRefusesThem) {
    const RateCase& c = GetParam();
    uint64_t rate = 0;
    ASSERT_EQ(ParseMegabytesPerSecond(c.text, rate), c.accepted) << c.text;
    if (c.accepted) EXPECT_EQ(rate, c.bytesPerSecond);
}

INSTANTIATE_TEST_SUITE_P(
    MainDialog, DialogRateTest,
    ::testing::Values(RateCase{"Whole", "20", true, 20971520},
                      RateCase{"Decimal", "1.5", true, 1572864},
                      RateCase{"BlanksAround", " 2 ", true, 2097152},
                      RateCase{"SmallDecimal", "0.49", true, 513802},
                      RateCase{"Empty", "", false, 0},
                      RateCase{"OnlyBlanks", "  ", false, 0},
                      RateCase{"Zero", "0", false, 0},
                      RateCase{"Negative", "-1", false, 0},
                      RateCase{"WithAUnit", "20M", false, 0},
                      RateCase{"DecimalComma", "1,5", false, 0},
                      RateCase{"AboveTheLargest", "1048577", false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialog's box on a command line with an M: the same bytes as Execute uses.
TEST(ByteRate, TheDialogsValueWithAnMIsTheSameRateOnTheCommandLine) {
    for (const char* text : {"20", "1.5", "0.49", "0.001", "1048576"}) {
        uint64_t dialog = 0, command = 0;
        ASSERT_TRUE(ParseMegabytesPerSecond(text, dialog)) << text;
        ASSERT_TRUE(ParseByteRate(std::string(text) + "M", command)) << text;
        EXPECT_EQ(dialog, command) << text;
    }
}

TEST(ByteRate, StatesMegabytesWithAtMostTwoDecimals) {
    EXPECT_EQ(MegabytesText(20971520), "20");
    EXPECT_EQ(MegabytesText(1572864), "1.5");
    EXPECT_EQ(MegabytesText(512000), "0.49");
    EXPECT_EQ(MegabytesText(1610612736), "1536");
    EXPECT_EQ(MegabytesText(1024), "0");
}

}  // namespace
}  // namespace velunor
