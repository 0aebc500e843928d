// The stamp that says which version of a source a temporary file holds: each of
// size, last-write time and file id changes it, it is a time every storage keeps
// exactly (whole seconds), and no real time is one.
#include <gtest/gtest.h>

#include "platform/source_stamp.h"

namespace velunor::platform {
namespace {

constexpr FileTime kYear2400 = 252139392000000000ULL;
constexpr FileTime kYear2435 = kYear2400 + 35ULL * 366 * 86400 * 10000000;

struct StampCase {
    const char* label;
    SourceVersion other;
};

void PrintTo(const StampCase& c, std::ostream* os) { *os << c.label; }

const SourceVersion kVersion{300ull << 20, 133000000001234560ULL, 4242};

class SourceStampTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(SourceStampTest, AnotherVersionHasAnotherStamp) {
    const FileTime mine = StampOf(kVersion);
    const FileTime theirs = StampOf(GetParam().other);
    EXPECT_NE(mine, theirs);
    for (FileTime stamp : {mine, theirs}) {
        EXPECT_EQ(stamp % 10000000, 0u) << "not whole seconds";
        EXPECT_GE(stamp, kYear2400);
        EXPECT_LT(stamp, kYear2435);
    }
    EXPECT_EQ(StampOf(kVersion), mine) << "not the same twice";
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SourceStampTest,
    ::testing::Values(StampCase{"OneByteLonger", {kVersion.size + 1, kVersion.lastWrite, kVersion.fileId}},
                      StampCase{"WrittenOneMicrosecondLater", {kVersion.size, kVersion.lastWrite + 10, kVersion.fileId}},
                      StampCase{"AnotherFileOfTheSameSizeAndTime", {kVersion.size, kVersion.lastWrite, 4243}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::platform
