// velunor-cli killed outright (SIGKILL) half way through a 300 MiB file, and run
// again: the next run goes on from the killed one's temporary file only while it
// can show that file holds the start of the source as it is now; otherwise it
// copies the file again from its first byte. Either way the run ends complete
// with a byte-identical copy and no side file left. How much the source server
// read in the second run tells which of the two it did.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "fixture/large_file.h"
#include "fixture/server_reads.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kSize = 300ull << 20;
constexpr long long kTimeNs = 1700000000000000000LL;
// Read beyond the part not yet copied by a run that goes on: the bytes compared
// where the two parts join, the listing and the looks at the file.
constexpr uint64_t kSlack = 8ull << 20;

enum class Between {
    Nothing,              // the same version: goes on
    SourceRewritten,      // new content and time, same size: starts over, the new content arrives
    SourceTouched,        // the same bytes under a new last-write time: starts over
    StampGone,            // the temporary file's access time set anew (as by a tool of old): starts over
    TemporaryFileEdited,  // bytes before the join changed at the destination: starts over
};

struct KillCase {
    const char* label;
    Between between;
    bool goesOn;
    bool remote = false;  // to the other server's share, else to a local folder
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.label; }

uint64_t SizeOr0(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

size_t SideFiles(const std::string& root) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        n += e.path().filename().string().rfind(".velunor", 0) == 0 ? 1 : 0;
    return n;
}

class CliResumeTest : public CliCopyTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(CliResumeTest, ARunKilledHalfWayIsContinuedOnlyWhereProvablyTheSameVersion) {
    const KillCase& c = GetParam();
    const std::string source = pair_->Source().SharePath("big") + "/big.bin";
    ASSERT_TRUE(WriteLargeFile(source, kSize, 1, kTimeNs));
    auto args = c.remote ? RemoteJob(destAuth_) : LocalJob();
    args[3] = "big";
    const std::string disk = c.remote ? pair_->Dest().SharePath("backup") : dest_;
    const std::string temp = disk + "/big/.velunor-big.bin.partial";

    {
        CliProcess killed(args);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (SizeOr0(temp) < kSize / 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait().exitCode, -1);
    }
    // The copy worker dies with velunor-cli; what it had written stays.
    std::this_thread::sleep_for(200ms);
    const uint64_t held = SizeOr0(temp);
    ASSERT_GE(held, kSize / 2) << "the copy never got half way";
    ASSERT_LT(held, kSize) << "the copy ended before the kill";
    ASSERT_FALSE(fs::exists(disk + "/big/big.bin"));

    switch (c.between) {
        case Between::Nothing:
            break;
        case Between::SourceRewritten:
            ASSERT_TRUE(WriteLargeFile(source, kSize, 2, kTimeNs + 1000000000LL));
            break;
        case Between::SourceTouched: {
            const timespec times[2] = {{0, UTIME_OMIT}, {kTimeNs / 1000000000LL + 1, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
            break;
        }
        case Between::StampGone: {
            const timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_OMIT}};
            ASSERT_EQ(::utimensat(AT_FDCWD, temp.c_str(), times, 0), 0);
            break;
        }
        case Between::TemporaryFileEdited: {
            // A block the source holds near the end of what was copied, altered:
            // the stamp still fits, the bytes before the join do not.
            const int fd = ::open(temp.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            const uint64_t block = (held - 1) / (1u << 20) * (1u << 20);
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            ASSERT_EQ(::pwrite(fd, "edited", 6, static_cast<off_t>(block)), 6);
            const timespec keep[2] = {st.st_atim, {0, UTIME_OMIT}};
            ASSERT_EQ(::futimens(fd, keep), 0);
            ::close(fd);
            break;
        }
    }

    const ServerReads before = ReadsOf(pair_->Source(), true);
    args.push_back("--yes");  // the destination holds the killed run's folder
    CliResult again = RunCli(args);
    const uint64_t read = ReadBetween(before, ReadsOf(pair_->Source(), true));
    std::cout << "held after the kill: " << held << " bytes; the next run read " << read << " from the source\n";
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(LargeFileDifference(source, disk + "/big/big.bin"), "");
    EXPECT_EQ(SideFiles(disk), 0u);
    if (c.goesOn) {
        EXPECT_LE(read, kSize - held + kSlack) << "copied again from the start";
    } else {
        EXPECT_GE(read, kSize) << "went on from the killed run's data";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kills, CliResumeTest,
    ::testing::Values(KillCase{"TheSameVersionGoesOn", Between::Nothing, true},
                      KillCase{"ARewrittenSourceStartsOver", Between::SourceRewritten, false},
                      KillCase{"ATouchedSourceStartsOver", Between::SourceTouched, false},
                      KillCase{"AnUnstampedTemporaryFileStartsOver", Between::StampGone, false},
                      KillCase{"AnEditedTemporaryFileStartsOver", Between::TemporaryFileEdited, false},
                      KillCase{"TheSameVersionGoesOnAtAShare", Between::Nothing, true, true},
                      KillCase{"ARewrittenSourceStartsOverAtAShare", Between::SourceRewritten, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
