// Folder dates (--folder-times) against the real servers: every destination folder ends
// with its source folder's times, written once everything in it is done, however many
// copies run at once; a later pass writes them again only where they differ.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "fixture/immutable_file.h"
#include "cli/cli_process.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kNsPerSecond = 1000000000;

// Four levels below the share's root, three branches, a few files in every folder.
std::vector<std::string> NestedFolders() {
    std::vector<std::string> folders{""};
    for (int top = 0; top < 3; ++top) {
        const std::string t = "top" + std::to_string(top);
        folders.push_back(t);
        for (int mid = 0; mid < 2; ++mid) {
            const std::string m = t + "/mid" + std::to_string(mid);
            folders.push_back(m);
            folders.push_back(m + "/deep");
            folders.push_back(m + "/deep/deepest");
        }
    }
    return folders;
}

std::vector<SampleFile> NestedFiles() {
    std::vector<SampleFile> files;
    for (const std::string& folder : NestedFolders())
        for (int i = 0; i < 6; ++i) {
            const std::string name = (folder.empty() ? "" : folder + "/") + "file" + std::to_string(i) + ".txt";
            files.push_back({name, "content of " + name, 1600000000000000000LL + i * kNsPerSecond});
        }
    return files;
}

struct DiskTimes {
    int64_t accessNs = 0;
    int64_t writeNs = 0;
    int64_t changeNs = 0;
};

int64_t Ns(const statx_timestamp& t) { return t.tv_sec * kNsPerSecond + t.tv_nsec; }

DiskTimes TimesOnDisk(const std::string& path) {
    struct statx sx {};
    DiskTimes times;
    if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return times;
    times.accessNs = Ns(sx.stx_atime);
    times.writeNs = Ns(sx.stx_mtime);
    times.changeNs = Ns(sx.stx_ctime);
    return times;
}

bool SetTimesOnDisk(const std::string& path, int64_t accessNs, int64_t writeNs) {
    const timespec ts[2] = {{static_cast<time_t>(accessNs / kNsPerSecond), static_cast<long>(accessNs % kNsPerSecond)},
                            {static_cast<time_t>(writeNs / kNsPerSecond), static_cast<long>(writeNs % kNsPerSecond)}};
    return utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0;
}

std::string Under(const std::string& root, const std::string& folder) {
    return folder.empty() ? root : root + "/" + folder;
}

// Where the copy of the share "data" lands and how a time is cut there: a share keeps
// whole microseconds of a written time, a local folder 100 ns.
struct Destination {
    const char* label;
    bool share;
};

void PrintTo(const Destination& d, std::ostream* os) { *os << d.label; }

class FolderTimesJob : public CliCopyTest {
public:
    void SetUp() override {
        CliCopyTest::SetUp();
        ASSERT_TRUE(ReplaceSourceTree(NestedFiles()));
        ASSERT_TRUE(GiveSourceFoldersOldTimes(0));
    }

    virtual bool ToAShare() const = 0;
    static std::string SourceRoot() { return pair_->Source().SharePath("data"); }
    std::string DestRoot() const { return ToAShare() ? pair_->Dest().SharePath("backup") + "/data" : dest_ + "/data"; }

    // Distinct old times in every source folder, with parts below a microsecond that
    // a share cannot keep; the last-access time after the last-write time. `shift`
    // moves them all by that many days. The folders are given theirs deepest first:
    // a folder's own times change nothing above it, but its files' do.
    static bool GiveSourceFoldersOldTimes(int shift) {
        const std::vector<std::string> folders = NestedFolders();
        for (size_t i = folders.size(); i-- > 0;) {
            const int64_t write = (1300000000LL + (static_cast<int64_t>(i) + shift) * 86400) * kNsPerSecond + 123456789;
            if (!SetTimesOnDisk(Under(SourceRoot(), folders[i]), write + 3600 * kNsPerSecond + 987654321, write))
                return false;
        }
        return true;
    }

    // A source time as the destination keeps it.
    int64_t AsKept(int64_t ns) const { return ToAShare() ? ns / 1000 * 1000 : ns / 100 * 100; }

    std::vector<std::string> Job(std::vector<std::string> extra) {
        return ToAShare() ? RemoteJob(destAuth_, std::move(extra)) : LocalJob(std::move(extra));
    }

    // Every destination folder has its source folder's last-write time. Right after the
    // pass that wrote them, its last-access time is the source's as set, or as the
    // source's listing moved it since; a later listing of the destination moves it.
    void ExpectFolderTimesCarried(const std::map<std::string, DiskTimes>& sourceBefore, bool accessToo = true) {
        for (const std::string& folder : NestedFolders()) {
            SCOPED_TRACE("folder \"" + folder + "\"");
            const DiskTimes source = TimesOnDisk(Under(SourceRoot(), folder));
            const DiskTimes dest = TimesOnDisk(Under(DestRoot(), folder));
            EXPECT_EQ(dest.writeNs, AsKept(source.writeNs));
            if (!accessToo) continue;
            if (dest.accessNs != AsKept(sourceBefore.at(folder).accessNs))
                EXPECT_EQ(dest.accessNs, AsKept(source.accessNs));
        }
    }

    static std::map<std::string, DiskTimes> TimesOfFolders(const std::string& root) {
        std::map<std::string, DiskTimes> times;
        for (const std::string& folder : NestedFolders()) times[folder] = TimesOnDisk(Under(root, folder));
        return times;
    }

    // How many passes the result logs of the run tell of.
    size_t PassesLogged() const {
        std::string logs;
        for (const auto& e : fs::directory_iterator(logs_))
            if (e.path().filename().string().find("_summary") == std::string::npos) logs += ReadFile(e.path());
        size_t passes = 0;
        for (size_t pos = 0; (pos = logs.find(LoadString(IDS_LABEL_START), pos)) != std::string::npos; ++pos)
            ++passes;
        return passes;
    }
};

class CliFolderTimesTest : public FolderTimesJob, public ::testing::WithParamInterface<Destination> {
public:
    bool ToAShare() const override { return GetParam().share; }
};

TEST_P(CliFolderTimesTest, EveryFolderGetsItsSourceFoldersTimesWithEightWorkers) {
    const auto sourceBefore = TimesOfFolders(SourceRoot());
    CliResult r = RunCli(Job({"--folder-times", "--parallel", "8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(DestRoot() + "/top2/mid1/deep/deepest/file5.txt"), "content of top2/mid1/deep/deepest/file5.txt");
    ExpectFolderTimesCarried(sourceBefore);
}

TEST_P(CliFolderTimesTest, WithoutTheOptionFoldersKeepTheirOwnTimes) {
    CliResult r = RunCli(Job({"--parallel", "8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& folder : NestedFolders())
        EXPECT_NE(TimesOnDisk(Under(DestRoot(), folder)).writeNs, AsKept(TimesOnDisk(Under(SourceRoot(), folder)).writeNs))
            << folder;
}

// A folder's times are written once they differ: a second pass writes none (each
// write of times would move the folder's change time), and puts back the one that
// was changed at the destination and the one that a copy into it moved.
TEST_P(CliFolderTimesTest, ASecondPassWritesOnlyTheTimesThatDiffer) {
    const auto sourceBefore = TimesOfFolders(SourceRoot());
    CliResult first = RunCli(Job({"--folder-times", "--parallel", "8"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ExpectFolderTimesCarried(sourceBefore);

    const std::string touched = "top1/mid1", copiedInto = "top2/mid0/deep";
    ASSERT_TRUE(SetTimesOnDisk(Under(DestRoot(), touched), 1500000000 * kNsPerSecond, 1500000000 * kNsPerSecond));
    ASSERT_TRUE(WriteTree(SourceRoot(), {{copiedInto + "/file3.txt", "changed since", 1700000000000000000LL}}));
    const auto destBefore = TimesOfFolders(DestRoot());
    CliResult second = RunCli(Job({"--folder-times", "--parallel", "8", "--yes"}));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(ReadFile(DestRoot() + "/" + copiedInto + "/file3.txt"), "changed since");
    ExpectFolderTimesCarried(sourceBefore, false);
    for (const std::string& folder : NestedFolders()) {
        if (folder == touched || folder == copiedInto) continue;
        EXPECT_EQ(TimesOnDisk(Under(DestRoot(), folder)).changeNs, destBefore.at(folder).changeNs)
            << "the times of \"" << folder << "\" were written again";
    }
}

// Times written count as a difference, so a repeat runs the pass that finds none:
// two passes, as without the option.
TEST_P(CliFolderTimesTest, ARepeatEndsWithThePassAfterTheCopy) {
    const auto sourceBefore = TimesOfFolders(SourceRoot());
    CliResult r = RunCli(Job({"--folder-times", "--parallel", "8", "--repeat"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(PassesLogged(), 2u) << r.err;
    ExpectFolderTimesCarried(sourceBefore, false);
}

// A preview reports and writes nothing: the source folders' new times stay behind.
TEST_P(CliFolderTimesTest, APreviewWritesNoTimes) {
    CliResult first = RunCli(Job({"--folder-times"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_TRUE(GiveSourceFoldersOldTimes(1));
    const auto destBefore = TimesOfFolders(DestRoot());
    CliResult preview = RunCli(Job({"--folder-times", "--dry-run", "--yes"}));
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    for (const std::string& folder : NestedFolders()) {
        const DiskTimes dest = TimesOnDisk(Under(DestRoot(), folder));
        EXPECT_EQ(dest.writeNs, destBefore.at(folder).writeNs) << folder;
        EXPECT_EQ(dest.changeNs, destBefore.at(folder).changeNs) << folder;
    }
}

// A folder whose times the destination refuses is a folder error with its reason, and
// the others get theirs all the same (at a share, libsmbclient would write no folder's
// times on the connection of a refusal again: see smb_backend.cpp); a repeat ends once
// a pass fails only on it again.
TEST_P(CliFolderTimesTest, AFolderWhoseTimesAreRefusedIsAnErrorAndTheRunGoesOn) {
    ASSERT_TRUE(WriteTree(SourceRoot(), {}, {"sealed"}));
    ASSERT_TRUE(GiveSourceFoldersOldTimes(0));
    const std::string sealed = DestRoot() + "/sealed";
    fs::create_directories(sealed);
    ::chmod(DestRoot().c_str(), 0777);
    ::chmod(sealed.c_str(), 0777);
    ImmutableFile unchangeable(sealed);
    ASSERT_TRUE(unchangeable.Held()) << "the destination's file system keeps no immutable flag";

    const auto sourceBefore = TimesOfFolders(SourceRoot());
    CliResult r = RunCli(Job({"--folder-times", "--parallel", "8", "--yes", "--repeat"}));
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("\\\\127.0.0.2\\data\\sealed\t" +
                         FormatString(IDS_PART_WITH_STEP, LoadString(IDS_PART_FOLDER), LoadString(IDS_STEP_FOLDER_TIMES)) +
                         "\t" + LoadString(ToAShare() ? IDS_REASON_FOLDER_TIMES_REFUSED : IDS_REASON_ACCESS_DENIED) +
                         "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("failed on the same items as the pass before"), std::string::npos) << r.err;
    EXPECT_EQ(PassesLogged(), 2u);
    EXPECT_EQ(ReadFile(DestRoot() + "/top2/mid1/deep/deepest/file5.txt"), "content of top2/mid1/deep/deepest/file5.txt");
    ExpectFolderTimesCarried(sourceBefore, false);
}

INSTANTIATE_TEST_SUITE_P(Destinations, CliFolderTimesTest,
                         ::testing::Values(Destination{"ToAShare", true}, Destination{"ToALocalFolder", false}),
                         [](const auto& info) { return std::string(info.param.label); });

class CliFolderTimesShareTest : public FolderTimesJob {
public:
    bool ToAShare() const override { return true; }

    // The folders below the walk's first one.
    static std::vector<std::string> Subfolders() {
        std::vector<std::string> folders = NestedFolders();
        folders.erase(folders.begin());
        return folders;
    }

    // "create_time:" of every subfolder of `root` in `share` ("" its root), as the
    // server tells it.
    static std::map<std::string, std::string> CreationTimes(const SambaServer& server, const std::string& share,
                                                            const std::string& root) {
        std::string commands;
        for (const std::string& folder : Subfolders())
            commands += "allinfo \"" + (root.empty() ? folder : root + "/" + folder) + "\";";
        CommandResult r = server.RunSmbClient(server.Users().front(), share, commands);
        std::map<std::string, std::string> times;
        std::istringstream lines(r.output);
        std::string line;
        size_t next = 0;
        while (std::getline(lines, line) && next < Subfolders().size())
            if (line.rfind("create_time:", 0) == 0) times[Subfolders()[next++]] = line;
        return times;
    }
};

// A share keeps a folder's creation time too (in whole seconds); the source folders'
// are made old and distinct first, through their server.
TEST_F(CliFolderTimesShareTest, AShareFolderGetsItsSourceFoldersCreationTime) {
    std::string commands;
    const std::vector<std::string> folders = Subfolders();
    for (size_t i = 0; i < folders.size(); ++i) {
        const time_t created = 1200000000 + static_cast<time_t>(i) * 7 * 86400;
        tm local{};
        char when[32];
        std::strftime(when, sizeof when, "%Y:%m:%d-%H:%M:%S", localtime_r(&created, &local));
        commands += "utimes \"" + folders[i] + "\" " + when + " -1 -1 -1;";
    }
    CommandResult set = pair_->Source().RunSmbClient(pair_->Source().Users().front(), "data", commands);
    ASSERT_EQ(set.exitCode, 0) << set.output;
    const auto source = CreationTimes(pair_->Source(), "data", "");
    ASSERT_EQ(source.size(), folders.size()) << set.output;
    ASSERT_NE(source.at("top0"), source.at("top1"));

    CliResult r = RunCli(Job({"--folder-times", "--parallel", "8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto dest = CreationTimes(pair_->Dest(), "backup", "data");
    ASSERT_EQ(dest.size(), folders.size());
    for (const std::string& folder : folders) EXPECT_EQ(dest.at(folder), source.at(folder)) << folder;
}

}  // namespace
}  // namespace velunor::test
