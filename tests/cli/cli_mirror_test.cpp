// velunor-cli --mirror against the two test hosts: what users deleted or renamed at the
// source since the first pass leaves the destination, with a 削除 line for each entry; what
// the walk cannot prove gone (an unreadable folder, an empty share root, a stop, the
// removal limit) stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "fixture/immutable_file.h"
#include "fixture/process_stall.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kTimeNs = 1700000000000000000LL;

struct MirrorCase {
    const char* label;
    bool remote;
};

void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.label; }

// Every path below `root`, "/"-separated, folders with a trailing "/".
std::set<std::string> TreeOf(const std::string& root) {
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".velunor", 0) == 0) continue;  // the run's claim, side files
        paths.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    }
    return paths;
}

// The result log's removal lines, the paths after the word.
std::vector<std::string> RemovalLines(const std::string& resultLog) {
    std::vector<std::string> paths;
    const std::string word = LoadString(IDS_ITEM_REMOVED) + " : ";
    for (const std::string& line : LogLines(resultLog))
        if (line.rfind(word, 0) == 0) paths.push_back(line.substr(word.size()));
    return paths;
}

class CliMirrorTest : public CliCopyTest, public ::testing::WithParamInterface<MirrorCase> {
protected:
    void SetUp() override {
        CliCopyTest::SetUp();
        ASSERT_TRUE(ReplaceSourceTree({{"kept.txt", "kept", kTimeNs},
                                      {"deleted.txt", "gone soon", kTimeNs},
                                      {"Report.txt", "report", kTimeNs},
                                      {"old/inner/deep.txt", "deep", kTimeNs},
                                      {"old/top.txt", "top", kTimeNs},
                                      {"docs/a.txt", "a", kTimeNs},
                                      {"docs/sub/b.txt", "b", kTimeNs},
                                      {"stays/file.txt", "stays", kTimeNs}}));
    }

    std::vector<std::string> Job(std::vector<std::string> extra) {
        std::vector<std::string> args = GetParam().remote ? RemoteJob(destAuth_) : LocalJob();
        *std::find(args.begin(), args.end(), logs_) = pair_->NewTempDir("logs");
        args.push_back("--yes");
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::string Source() const { return pair_->Source().SharePath("data"); }
    // The share's folder at the destination, on its disk.
    std::string DestDisk() const {
        return (GetParam().remote ? pair_->Dest().SharePath("backup") : dest_) + "/data";
    }
    static std::string ResultLogOf(const CliResult& run) {
        const std::string summary = Trim(run.out);
        return summary.substr(0, summary.size() - std::string("_summary.log").size()) + ".log";
    }
    static std::string SummaryOf(const CliResult& run) { return ReadFile(Trim(run.out)); }
    static std::string ErrorsOf(const CliResult& run) {
        const std::string summary = Trim(run.out);
        return ReadFile(summary.substr(0, summary.size() - std::string("_summary.log").size()) + "_errors.log");
    }
    void FirstCopy() {
        CliResult first = RunCli(Job({}));
        ASSERT_EQ(first.exitCode, 0) << first.err;
    }
    // Deleted files and folders, a renamed folder.
    void UsersWorkAtTheSource() {
        // The copy of a read-only file goes too: the attribute guards it against users.
        ::chmod((DestDisk() + "/deleted.txt").c_str(), 0444);
        fs::remove(Source() + "/deleted.txt");
        fs::remove_all(Source() + "/old");
        fs::rename(Source() + "/docs", Source() + "/documents");
    }
};

TEST_P(CliMirrorTest, WhatTheSourceNoLongerHasLeavesTheDestinationDeepestFirst) {
    FirstCopy();
    UsersWorkAtTheSource();

    CliResult mirror = RunCli(Job({"--mirror"}));
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
    EXPECT_EQ(TreeOf(DestDisk()), TreeOf(Source()));

    // A folder's contents go before the folder, each with its line, in walk order.
    std::vector<std::string> removed = RemovalLines(ReadFile(ResultLogOf(mirror)));
    std::vector<std::string> tails;
    for (const std::string& path : removed) {
        std::string tail = path.substr(path.find("data") + 4);
        std::replace(tail.begin(), tail.end(), '\\', '/');
        tails.push_back(tail);
    }
    const std::vector<std::string> folderOrder{"/old/inner/deep.txt", "/old/inner", "/old"};
    for (size_t i = 0; i + 1 < folderOrder.size(); ++i) {
        const auto first = std::find(tails.begin(), tails.end(), folderOrder[i]);
        const auto second = std::find(tails.begin(), tails.end(), folderOrder[i + 1]);
        ASSERT_NE(first, tails.end()) << folderOrder[i];
        ASSERT_NE(second, tails.end()) << folderOrder[i + 1];
        EXPECT_LT(first, second);
    }
    const std::multiset<std::string> expected{"/deleted.txt", "/old/top.txt", "/old/inner/deep.txt", "/old/inner",
                                              "/old",         "/docs/a.txt",  "/docs/sub/b.txt",     "/docs/sub",
                                              "/docs"};
    EXPECT_EQ(std::multiset<std::string>(tails.begin(), tails.end()), expected);

    // Counted in the summary, outside the totals; said on the last line.
    const std::string summary = SummaryOf(mirror);
    EXPECT_NE(summary.find(LoadString(IDS_COUNT_FILES_REMOVED)), std::string::npos) << summary;
    EXPECT_NE(summary.find(LoadString(IDS_COUNT_FOLDERS_REMOVED)), std::string::npos) << summary;
    EXPECT_NE(mirror.err.find("removed 5 file(s) and 4 folder(s)"), std::string::npos) << mirror.err;

    // Nothing is only at the destination now; another mirror has nothing to remove.
    std::vector<std::string> verify = Job({"--verify"});
    verify.erase(std::find(verify.begin(), verify.end(), "--yes"));
    CliResult verified = RunCli(verify);
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    CliResult again = RunCli(Job({"--mirror"}));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_TRUE(RemovalLines(ReadFile(ResultLogOf(again))).empty());
}

TEST_P(CliMirrorTest, APreviewShowsEveryRemovalAndRemovesNothing) {
    FirstCopy();
    UsersWorkAtTheSource();
    const std::set<std::string> before = TreeOf(DestDisk());

    CliResult preview = RunCli(Job({"--mirror", "--dry-run"}));
    ASSERT_EQ(preview.exitCode, 0) << preview.err;
    EXPECT_EQ(TreeOf(DestDisk()), before);
    EXPECT_NE(preview.err.find("5 file(s) and 4 folder(s) would be removed"), std::string::npos) << preview.err;
    EXPECT_NE(SummaryOf(preview).find(LoadString(IDS_COUNT_FILES_TO_REMOVE)), std::string::npos);

    CliResult mirror = RunCli(Job({"--mirror"}));
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
    EXPECT_EQ(RemovalLines(ReadFile(ResultLogOf(preview))), RemovalLines(ReadFile(ResultLogOf(mirror))));
}

// On a share, a name that differs only in case is the same file; on a local Linux
// folder it is another one, and the old name goes.
TEST_P(CliMirrorTest, ACaseOnlyRenameIsComparedAsTheDestinationComparesNames) {
    FirstCopy();
    fs::rename(Source() + "/Report.txt", Source() + "/report.txt");
    CliResult mirror = RunCli(Job({"--mirror"}));
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
    const std::vector<std::string> removed = RemovalLines(ReadFile(ResultLogOf(mirror)));
    std::vector<std::string> reports;
    for (const auto& e : fs::directory_iterator(DestDisk())) {
        std::string lower = e.path().filename().string();
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        if (lower == "report.txt") reports.push_back(e.path().filename().string());
    }
    ASSERT_EQ(reports.size(), 1u);
    if (GetParam().remote) {
        EXPECT_TRUE(removed.empty());
    } else {
        EXPECT_EQ(reports.front(), "report.txt");
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_NE(removed.front().find("Report.txt"), std::string::npos) << removed.front();
    }
}

// A folder the source no longer lets the share's user read is no folder whose entries
// are gone: everything in and below it stays.
TEST_P(CliMirrorTest, NothingIsRemovedInOrBelowAFolderTheSourceCannotList) {
    FirstCopy();
    fs::remove(Source() + "/stays/file.txt");
    const std::string closed = Source() + "/stays";
    ::chmod(closed.c_str(), 0700);  // owned by root: the share's user may not list it
    fs::remove(Source() + "/deleted.txt");

    CliResult mirror = RunCli(Job({"--mirror"}));
    ::chmod(closed.c_str(), 0777);
    EXPECT_EQ(mirror.exitCode, 1) << mirror.err;
    EXPECT_TRUE(fs::exists(DestDisk() + "/stays/file.txt"));
    // Elsewhere the mirror went on.
    EXPECT_FALSE(fs::exists(DestDisk() + "/deleted.txt"));
}

TEST_P(CliMirrorTest, AnEmptySourceShareOverAFullDestinationIsAnErrorAndRemovesNothing) {
    FirstCopy();
    const std::set<std::string> before = TreeOf(DestDisk());
    ASSERT_TRUE(ReplaceSourceTree({}));
    CliResult mirror = RunCli(Job({"--mirror"}));
    EXPECT_EQ(mirror.exitCode, 1) << mirror.err;
    EXPECT_EQ(TreeOf(DestDisk()), before);
    EXPECT_NE(ErrorsOf(mirror).find(LoadString(IDS_REASON_EMPTY_SOURCE)), std::string::npos) << ErrorsOf(mirror);
}

TEST_P(CliMirrorTest, RemovalsBeyondMaxDeleteAreErrorsAndNotMade) {
    FirstCopy();
    for (const char* name : {"kept.txt", "deleted.txt", "Report.txt"}) fs::remove(Source() + "/" + name);
    CliResult mirror = RunCli(Job({"--mirror", "--max-delete", "2", "--parallel", "1"}));
    EXPECT_EQ(mirror.exitCode, 1) << mirror.err;
    int left = 0;
    for (const char* name : {"kept.txt", "deleted.txt", "Report.txt"}) left += fs::exists(DestDisk() + "/" + name);
    EXPECT_EQ(left, 1);
    EXPECT_EQ(RemovalLines(ReadFile(ResultLogOf(mirror))).size(), 2u);
    EXPECT_NE(ErrorsOf(mirror).find(FormatString(IDS_REASON_REMOVAL_LIMIT, "2")), std::string::npos)
        << ErrorsOf(mirror);
}

// Excluded names are never removed, also inside a folder the source no longer has:
// that folder keeps them, and only them.
TEST_P(CliMirrorTest, ExcludedNamesStayAtTheDestination) {
    FirstCopy();
    ASSERT_TRUE(WriteTree(DestDisk(), {{".DS_Store", "finder", kTimeNs},
                                       {"#recycle/thrown away.txt", "bin", kTimeNs},
                                       {"old/inner/Thumbs.db", "thumbs", kTimeNs}}));
    UsersWorkAtTheSource();
    CliResult mirror = RunCli(Job({"--mirror", "--exclude", ".ds_store", "--exclude", "#recycle", "--exclude",
                                   "Thumbs.db"}));
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
    for (const char* kept : {"/.DS_Store", "/#recycle/thrown away.txt", "/old/inner/Thumbs.db"})
        EXPECT_TRUE(fs::exists(DestDisk() + kept)) << kept;
    EXPECT_FALSE(fs::exists(DestDisk() + "/old/inner/deep.txt"));
    EXPECT_FALSE(fs::exists(DestDisk() + "/old/top.txt"));
    EXPECT_FALSE(fs::exists(DestDisk() + "/deleted.txt"));
    EXPECT_FALSE(fs::exists(DestDisk() + "/docs"));
}

// A folder whose only change in a pass was a removal still ends with its source folder's
// times: the removal is made before they are set.
TEST_P(CliMirrorTest, AFolderWithRemovalsGetsItsTimesAfterThem) {
    // The same source folder times before and after the removal: only the removal tells
    // that the destination folder's listed times are past.
    ASSERT_TRUE(WriteTree(Source(), {{"stays/extra.txt", "extra", kTimeNs}}));
    const timespec old[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Source() + "/stays").c_str(), old, 0), 0);
    CliResult first = RunCli(Job({"--folder-times"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    fs::remove(Source() + "/stays/extra.txt");
    ASSERT_EQ(::utimensat(AT_FDCWD, (Source() + "/stays").c_str(), old, 0), 0);
    CliResult mirror = RunCli(Job({"--mirror", "--folder-times"}));
    ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
    EXPECT_FALSE(fs::exists(DestDisk() + "/stays/extra.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((DestDisk() + "/stays").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000000);
}

// A removal that fails is an item with its reason; the run goes on with the others.
TEST_P(CliMirrorTest, ARemovalTheDestinationRefusesIsAnErrorWithItsReason) {
    FirstCopy();
    fs::remove_all(Source() + "/old");
    fs::remove(Source() + "/deleted.txt");
    {
        ImmutableFile held(DestDisk() + "/old/inner/deep.txt");
        ASSERT_TRUE(held.Held()) << "the destination's file system keeps no immutable flag";
        CliResult mirror = RunCli(Job({"--mirror"}));
        EXPECT_EQ(mirror.exitCode, 1) << mirror.err;
        EXPECT_NE(ErrorsOf(mirror).find("deep.txt\t" + LoadString(IDS_PART_REMOVAL) + "\t" +
                                        LoadString(IDS_REASON_ACCESS_DENIED)),
                  std::string::npos)
            << ErrorsOf(mirror);
    }
    EXPECT_TRUE(fs::exists(DestDisk() + "/old/inner/deep.txt"));
    EXPECT_FALSE(fs::exists(DestDisk() + "/old/top.txt"));
    EXPECT_FALSE(fs::exists(DestDisk() + "/deleted.txt"));
}

INSTANTIATE_TEST_SUITE_P(Destinations, CliMirrorTest,
                         ::testing::Values(MirrorCase{"LocalFolder", false}, MirrorCase{"Share", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// A stop while a mirror removes: no removal after it, and every removal made is in the log.
TEST_F(CliCopyTest, AStopDuringRemovalsEndsThemAndEveryRemovalMadeIsLogged) {
    std::vector<SampleFile> many;
    for (int i = 0; i < 400; ++i) many.push_back({"gone/f" + std::to_string(1000 + i) + ".txt", "x", kTimeNs});
    ASSERT_TRUE(ReplaceSourceTree(many));
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), {{"kept.txt", "kept", kTimeNs}}));
    CliResult first = RunCli(RemoteJob(destAuth_, {"--yes"}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    fs::remove_all(pair_->Source().SharePath("data") + "/gone");
    const std::string gone = pair_->Dest().SharePath("backup") + "/data/gone";

    CliProcess cli(RemoteJob(destAuth_, {"--yes", "--mirror"}));
    ASSERT_TRUE(cli.WaitUntilCatching(SIGINT));
    auto count = [&gone] {
        size_t n = 0;
        std::error_code ec;
        for (auto it = fs::directory_iterator(gone, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
        return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (count() == 400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
        // The destination held still while the stop is asked for: at most the removal in
        // flight completes after it.
        Stall stall(pair_->Dest().ConnectionPids());
        cli.Signal(SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    CliResult stopped = cli.Wait();
    EXPECT_EQ(stopped.exitCode, 2) << stopped.err;
    const size_t left = count();
    EXPECT_GT(left, 0u);
    const std::string summary = Trim(stopped.out);
    const std::string resultLog = summary.substr(0, summary.size() - std::string("_summary.log").size()) + ".log";
    EXPECT_EQ(RemovalLines(ReadFile(resultLog)).size(), 400 - left);
    EXPECT_TRUE(fs::exists(pair_->Dest().SharePath("backup") + "/data/kept.txt"));
}

}  // namespace
}  // namespace velunor::test
