// One run at a time per destination: a run holds its destination folder while it copies,
// and a second run (or a preview) into it is refused with exit code 3, naming the first's
// machine, before it copies or logs anything. A run killed outright leaves no hold behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "fixture/process_stall.h"
#include "platform/folder_claim.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> EntriesUnder(const fs::path& folder) {
    std::set<std::string> entries;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        entries.insert(it->path().lexically_relative(folder).string());
    return entries;
}

bool HasPartialFile(const fs::path& folder) {
    for (const std::string& entry : EntriesUnder(folder))
        if (fs::path(entry).extension() == ".partial") return true;
    return false;
}

std::string HostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

std::vector<std::string> WithLogFolder(std::vector<std::string> args, const std::string& folder) {
    for (size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == "--log-folder") args[i + 1] = folder;
    return args;
}

class CliClaimTest : public CliCopyTest, public ::testing::WithParamInterface<bool> {
protected:
    bool AtShare() const { return GetParam(); }
    fs::path DestFolder() const { return AtShare() ? fs::path(pair_->Dest().SharePath("backup")) : fs::path(dest_); }

    // Share "big" with one sparse file of 2 GiB: made at once, yet seconds of copying.
    static constexpr std::uintmax_t kLargeSize = std::uintmax_t(2) << 30;
    void MakeLargeFile() {
        const std::string big = pair_->Source().SharePath("big") + "/large.bin";
        std::ofstream(big, std::ios::binary).put('v');
        fs::resize_file(big, kLargeSize);
        ::chmod(big.c_str(), 0666);
    }
    std::vector<std::string> Job(const std::string& share, std::vector<std::string> extra = {}) {
        auto args = AtShare() ? RemoteJob(destAuth_, extra) : LocalJob(extra);
        args[3] = share;
        return args;
    }
    // Waits until the run's copy of large.bin has begun at the destination.
    bool AwaitCopyInFlight(CliProcess& cli) {
        std::string err;
        for (int i = 0; i < 1200 && !HasPartialFile(DestFolder()); ++i) {
            std::this_thread::sleep_for(50ms);
            cli.Peek(err);
        }
        return HasPartialFile(DestFolder());
    }
    fs::path ClaimFile() const { return DestFolder() / platform::kClaimFileName; }
};

TEST_P(CliClaimTest, ASecondRunAndAPreviewAreRefusedWhileTheFirstCopiesAndTheFirstStillCompletes) {
    MakeLargeFile();
    CliProcess first(Job("big"));
    ASSERT_TRUE(AwaitCopyInFlight(first));
    EXPECT_TRUE(fs::exists(ClaimFile()));

    // The first run stays in the middle of its file while the others try.
    Stall stall(pair_->Source().ConnectionPids());
    const auto before = EntriesUnder(DestFolder());
    const std::string otherLogs = pair_->NewTempDir("logs2");
    const CliResult second = RunCli(WithLogFolder(Job("data", {"--yes"}), otherLogs));
    EXPECT_EQ(second.exitCode, 3) << second.err;
    EXPECT_NE(second.err.find("in use by another run"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("on " + HostName()), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");

    const CliResult preview = RunCli(WithLogFolder(Job("data", {"--dry-run", "--yes"}), otherLogs));
    EXPECT_EQ(preview.exitCode, 3) << preview.err;
    EXPECT_NE(preview.err.find("on " + HostName()), std::string::npos) << preview.err;

    EXPECT_EQ(EntriesUnder(DestFolder()), before);
    EXPECT_TRUE(EntriesUnder(otherLogs).empty());

    stall.Resume();
    const CliResult r = first.Wait(600000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fs::path copied = DestFolder() / "big" / "large.bin";
    ASSERT_TRUE(fs::exists(copied));
    EXPECT_EQ(fs::file_size(copied), kLargeSize);
    // Let go at the end of the run, file and all.
    EXPECT_FALSE(fs::exists(ClaimFile()));
}

TEST_P(CliClaimTest, ARunKilledMidCopyLeavesNoHoldAndTheNextRunTakesItsClaimFileOver) {
    MakeLargeFile();
    {
        CliProcess first(Job("big"));
        ASSERT_TRUE(AwaitCopyInFlight(first));
        first.Signal(SIGKILL);
        EXPECT_EQ(first.Wait().exitCode, -1);
    }
    EXPECT_TRUE(fs::exists(ClaimFile()));
    // The destination server sees the killed run's connections go (at once on loopback).
    if (AtShare())
        for (int i = 0; i < 600 && !pair_->Dest().ConnectionPids().empty(); ++i) std::this_thread::sleep_for(50ms);

    const CliResult next = RunCli(Job("data", {"--yes"}));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(next.err.find("in use"), std::string::npos) << next.err;
    EXPECT_FALSE(fs::exists(ClaimFile()));
}

TEST_P(CliClaimTest, APreviewWritesNoClaimFile) {
    const auto before = EntriesUnder(DestFolder());
    const CliResult preview = RunCli(Job("data", {"--dry-run"}));
    EXPECT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_EQ(EntriesUnder(DestFolder()), before);
    EXPECT_FALSE(fs::exists(ClaimFile()));
}

INSTANTIATE_TEST_SUITE_P(Destinations, CliClaimTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Share" : "LocalFolder"; });

}  // namespace
}  // namespace velunor::test
