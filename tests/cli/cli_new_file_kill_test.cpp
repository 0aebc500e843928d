// velunor-cli killed outright (SIGKILL) while it writes a new file under its own
// name (a file below the size that goes on after a cut-off, whose folder holds no
// old copy): the part left there is not taken for complete by the next run, whose
// copy decision finds its times the server's, not the source's, and copies it again
// through the temporary file, to a byte-identical copy with the source's times.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "fixture/large_file.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kSize = 24ull << 20;  // below the size whose copy goes on after a cut-off
constexpr long long kTimeNs = 1700000000123456000LL;

struct Case {
    const char* label;
    bool remote;  // to the other server's share, else to a local folder
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

uint64_t SizeOr0(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

long long MtimeNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// The copy's own side files beside `copy` (the run's claim on the folder is not one).
size_t SideFilesOf(const std::string& copy) {
    const fs::path path(copy);
    const std::string name = path.filename().string();
    size_t n = 0;
    for (const std::string side : {".velunor-" + name + ".partial", ".velunor-" + name + ".aside"})
        n += fs::exists(path.parent_path() / side) ? 1 : 0;
    return n;
}

size_t SideFiles(const std::string& root) {
    size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        n += e.path().filename().string().rfind(".velunor", 0) == 0 ? 1 : 0;
    return n;
}

class CliNewFileKillTest : public CliCopyTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CliNewFileKillTest, APartLeftUnderItsOwnNameIsCopiedAgain) {
    const Case& c = GetParam();
    const std::string source = pair_->Source().SharePath("big") + "/new.bin";
    ASSERT_TRUE(WriteLargeFile(source, kSize, 1, kTimeNs));
    // Slow enough to be caught half way.
    auto args = c.remote ? RemoteJob(destAuth_, {"--bwlimit", "2M"}) : LocalJob({"--bwlimit", "2M"});
    args[3] = "big";
    const std::string disk = c.remote ? pair_->Dest().SharePath("backup") : dest_;
    const std::string copy = disk + "/big/new.bin";

    {
        CliProcess killed(args);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (SizeOr0(copy) < kSize / 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait().exitCode, -1);
    }
    std::this_thread::sleep_for(200ms);  // the copy worker dies with velunor-cli
    const uint64_t held = SizeOr0(copy);
    ASSERT_GE(held, kSize / 4) << "the copy never got a quarter of the way";
    ASSERT_LT(held, kSize) << "the copy ended before the kill";
    EXPECT_EQ(SideFilesOf(copy), 0u) << "a new file is written under its own name";
    EXPECT_NE(MtimeNs(copy) / 1000, kTimeNs / 1000) << "the part left carries the source's time";

    args.push_back("--yes");  // the destination holds the killed run's folder
    CliResult again = RunCli(args);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(LargeFileDifference(source, copy), "");
    EXPECT_EQ(MtimeNs(copy) / 1000, kTimeNs / 1000);
    EXPECT_EQ(SideFiles(disk), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kills, CliNewFileKillTest,
                         ::testing::Values(Case{"ToALocalFolder", false}, Case{"ToAShare", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
