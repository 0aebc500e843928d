// Which file a progress display names while several copies are in flight: the one
// with the most bytes still to move, so that a large file is not hidden behind the
// small ones that come and go beside it.
#include "engine/base/copy_progress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace velunor {
namespace {

struct Flying {
    std::string path;
    uint64_t size;
    uint64_t moved;
    bool ended;  // its copy is over: it no longer counts
};

struct ShownCase {
    const char* name;
    std::vector<Flying> files;  // in the order begun
    std::string shown;
    size_t inFlight;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class CurrentFileTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(CurrentFileTest, NamesTheFileWithTheMostBytesLeft) {
    const ShownCase& c = GetParam();
    CopyProgress progress;
    std::vector<CopyProgress::FileTicket> tickets;
    for (const Flying& file : c.files) {
        CopyProgress::FileTicket ticket = progress.BeginFile(file.path, file.size);
        ASSERT_NE(ticket.MovedBytes(), nullptr);
        ticket.MovedBytes()->store(file.moved);
        if (!file.ended) tickets.push_back(std::move(ticket));
    }
    const CopyProgress::Shown shown = progress.Current();
    EXPECT_EQ(shown.path, c.shown);
    EXPECT_EQ(shown.inFlight, c.inFlight);
    EXPECT_EQ(progress.CurrentFile(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CurrentFileTest,
    ::testing::Values(
        ShownCase{"NothingBegunShowsNothing", {}, "", 0},
        ShownCase{"NoneInFlightShowsTheLastBegun", {{"a", 10, 10, true}, {"b", 5, 5, true}}, "b", 0},
        ShownCase{"TheLargeFileBeforeTheSmallOnesStartedAfterIt",
                  {{"big.iso", 300 << 20, 0, false}, {"s1.docx", 4096, 0, false}, {"s2.docx", 4096, 0, false}},
                  "big.iso", 3},
        ShownCase{"BytesLeftNotSize", {{"almost.iso", 1000, 990, false}, {"half.bin", 500, 0, false}}, "half.bin",
                  2},
        ShownCase{"EqualLeftShowsTheEarliest", {{"first", 100, 0, false}, {"second", 100, 0, false}}, "first", 2},
        ShownCase{"MovedPastItsSizeCountsAsNothingLeft",  // bytes counted again after a reconnect
                  {{"retried", 100, 250, false}, {"tiny", 1, 0, false}}, "tiny", 2},
        ShownCase{"AnEndedLargeFileGivesWay", {{"big", 1000, 10, true}, {"small", 10, 0, false}}, "small", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileTicketTest, AMovedTicketEndsItsFlightOnce) {
    CopyProgress progress;
    CopyProgress::FileTicket first = progress.BeginFile("a", 10);
    CopyProgress::FileTicket second = std::move(first);
    EXPECT_EQ(first.MovedBytes(), nullptr);
    EXPECT_EQ(progress.Current().inFlight, 1u);
    CopyProgress::FileTicket other = progress.BeginFile("b", 20);
    other = std::move(second);  // "b" ends here, "a" lives on in `other`
    EXPECT_EQ(progress.Current().inFlight, 1u);
    EXPECT_EQ(progress.Current().path, "a");
    other = CopyProgress::FileTicket{};
    EXPECT_EQ(progress.Current().inFlight, 0u);
}

}  // namespace
}  // namespace velunor
