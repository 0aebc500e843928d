// velunor-cli --exclude against the two test hosts: what the patterns name, by name or
// by its path below the share, in any case, at the top of the share or further down, is
// neither copied nor entered nor logged, the summary counts it, and a verify with the
// same patterns leaves it out on both sides; a pattern that cannot be used is refused
// among the arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "fixture/case_name.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kTimeNs = 1700000000000000000LL;

// Every entry below `root`, "/" between parts; folders end in "/".
std::set<std::string> EntriesBelow(const std::string& root) {
    std::set<std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root))
        entries.insert(fs::relative(e.path(), root).generic_string() + (e.is_directory() ? "/" : ""));
    return entries;
}

// The value of the line with `label` (label, padding, " : ", value); "(none)" without one.
std::string ValueOf(const std::vector<std::string>& lines, int label) {
    for (const std::string& line : lines)
        if (line.rfind(LoadString(label), 0) == 0 && line.find(" : ") != std::string::npos)
            return line.substr(line.find(" : ") + 3);
    return "(none)";
}

// What the job leaves out: a file by its name at the top and, in another case, further
// down (with its case twin); folders by name at both depths; a file by a glob; a folder by its path, whose
// name elsewhere is kept; and a folder the share's user may not list, by its path at the
// top, which would fail the copy were it entered.
const std::vector<std::string> kPatterns{"--exclude", "thumbs.db",  "--exclude", "photos/RAW", "--exclude",
                                         "@EADIR",    "--exclude",  "*.tmp",     "--exclude", "/closed"};
constexpr int kExcludedEntries = 8;
const std::set<std::string> kKept{"keep.txt", "photos/", "photos/a.jpg", "raw/", "raw/kept.raw",
                                  "docs/",    "docs/report.txt"};

struct DestCase {
    const char* label;
    bool remote;
    bool shareFolder;  // the share's own folder at the destination
};

void PrintTo(const DestCase& c, std::ostream* os) { *os << c.label; }

class CliExcludeTest : public CliCopyTest, public ::testing::WithParamInterface<DestCase> {
protected:
    void SetUp() override {
        CliCopyTest::SetUp();
        ASSERT_TRUE(ReplaceSourceTree({{"keep.txt", "keep", kTimeNs},
                                      {"Thumbs.db", "top thumbs", kTimeNs},
                                      {"photos/a.jpg", "jpeg", kTimeNs},
                                      {"photos/THUMBS.DB", "nested thumbs", kTimeNs},
                                      // Its case twin, which the copy would refuse as an error
                                      // were it not left out first.
                                      {"photos/thumbs.db", "twin", kTimeNs},
                                      {"photos/raw/big.raw", std::string(5000, 'r'), kTimeNs},
                                      {"raw/kept.raw", "kept", kTimeNs},
                                      {"@eaDir/x.meta", "meta", kTimeNs},
                                      {"docs/@eaDir/y.meta", "meta", kTimeNs},
                                      {"docs/report.tmp", "temporary", kTimeNs},
                                      {"docs/report.txt", "report", kTimeNs}}));
        const std::string closed = pair_->Source().SharePath("data") + "/closed";
        fs::create_directories(closed + "/inner");
        std::ofstream(closed + "/inner/secret.txt") << "secret";
        ::chmod(closed.c_str(), 0700);  // owned by root: the share's user may not list it
    }

    std::vector<std::string> Job(std::vector<std::string> extra) {
        const DestCase& c = GetParam();
        std::vector<std::string> args = c.remote ? RemoteJob(destAuth_) : LocalJob();
        if (!c.shareFolder) args.push_back("--no-share-folder");
        // Each run in a log folder of its own.
        *std::find(args.begin(), args.end(), logs_) = pair_->NewTempDir("logs");
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::string DestDisk() const {
        const DestCase& c = GetParam();
        const std::string root = c.remote ? pair_->Dest().SharePath("backup") : dest_;
        return c.shareFolder ? root + "/data" : root;
    }
};

TEST_P(CliExcludeTest, ExcludedEntriesAreNeitherCopiedNorLoggedAndTheSummaryCountsThem) {
    std::vector<std::string> copy = kPatterns;
    copy.push_back("--record-copied-files");
    CliResult r = RunCli(Job(copy));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(EntriesBelow(DestDisk()), kKept);

    const std::string summaryPath = Trim(r.out);
    const std::vector<std::string> summary = LogLines(ReadFile(summaryPath));
    ASSERT_FALSE(summary.empty());
    // Its own block, last: a blank line and the count.
    EXPECT_EQ(summary.back(), LoadString(IDS_LABEL_EXCLUDED) + " : " + std::to_string(kExcludedEntries));
    EXPECT_EQ(summary[summary.size() - 2], "");
    EXPECT_EQ(ValueOf(summary, IDS_COUNT_FILES_COPIED), "4");
    EXPECT_EQ(ValueOf(summary, IDS_TOTAL_FILES), "4");
    EXPECT_EQ(ValueOf(summary, IDS_COUNT_FOLDERS_DONE), "4");  // the share's root, photos, raw, docs
    EXPECT_EQ(ValueOf(summary, IDS_TOTAL_FOLDERS), "4");
    // The result log names no excluded entry, though it lists every copied one.
    const std::string result = ReadFile(summaryPath.substr(0, summaryPath.size() - std::string("_summary.log").size()) + ".log");
    EXPECT_NE(result.find("\\photos\\a.jpg"), std::string::npos) << result;
    for (const char* name : {"humbs", "big.raw", "eaDir", "report.tmp", "closed"})
        EXPECT_EQ(result.find(name), std::string::npos) << name << "\n" << result;

    // A second pass leaves them out again and finds nothing else to do.
    std::vector<std::string> next = kPatterns;
    next.push_back("--yes");
    CliResult again = RunCli(Job(next));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const std::vector<std::string> second = LogLines(ReadFile(Trim(again.out)));
    EXPECT_EQ(ValueOf(second, IDS_COUNT_FILES_COPIED), "0");
    EXPECT_EQ(ValueOf(second, IDS_LABEL_EXCLUDED), std::to_string(kExcludedEntries));
    EXPECT_EQ(EntriesBelow(DestDisk()), kKept);
}

TEST_P(CliExcludeTest, AVerifyWithTheSamePatternsLeavesThemOutOnBothSides) {
    CliResult copy = RunCli(Job(kPatterns));
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    // What the patterns name, at the destination alone, is no difference either.
    const std::string disk = DestDisk();
    fs::create_directories(disk + "/photos/raw");
    std::ofstream(disk + "/photos/raw/old.raw") << "old";
    std::ofstream(disk + "/docs/later.TMP") << "later";
    std::ofstream(disk + "/Thumbs.db") << "thumbs";

    std::vector<std::string> verify = kPatterns;
    verify.push_back("--verify");
    CliResult same = RunCli(Job(verify));
    ASSERT_EQ(same.exitCode, 0) << same.err << same.out;
    const std::vector<std::string> log = LogLines(ReadFile(Trim(same.out)));
    EXPECT_EQ(ValueOf(log, IDS_VERIFY_DIFFERENCES), "0");
    EXPECT_EQ(ValueOf(log, IDS_VERIFY_FILES), "4");
    EXPECT_EQ(ValueOf(log, IDS_LABEL_EXCLUDED), std::to_string(kExcludedEntries));

    // Without them, the same trees differ: the patterns are what made them agree.
    CliResult plain = RunCli(Job({"--verify"}));
    EXPECT_EQ(plain.exitCode, 1) << plain.err;
    const std::vector<std::string> plainLog = LogLines(ReadFile(Trim(plain.out)));
    EXPECT_NE(ValueOf(plainLog, IDS_VERIFY_DIFFERENCES), "0");
    EXPECT_EQ(ValueOf(plainLog, IDS_LABEL_EXCLUDED), "(none)");
}

INSTANTIATE_TEST_SUITE_P(Destinations, CliExcludeTest,
                         ::testing::Values(DestCase{"LocalFolder", false, true},
                                           DestCase{"RemoteShareFolder", true, true},
                                           DestCase{"RemoteShareRoot", true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A job without patterns says nothing of exclusions: its summary is as it always was.
TEST_F(CliCopyTest, ASummaryWithoutPatternsHasNoExcludedLine) {
    CliResult r = RunCli(LocalJob());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(Trim(r.out)).find(LoadString(IDS_LABEL_EXCLUDED)), std::string::npos);
}

struct MalformedCase {
    std::vector<std::string> extra;
    std::string pattern;  // the one named
    std::string reason;   // what the line says of it
};

void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.pattern; }

class CliMalformedPatternTest : public CliCopyTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(CliMalformedPatternTest, IsRefusedAsABadArgumentNamingThePattern) {
    const MalformedCase& c = GetParam();
    CliResult r = RunCli(LocalJob(c.extra));
    EXPECT_EQ(r.exitCode, 64);
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(first, "velunor-cli: --exclude \"" + c.pattern + "\": " + c.reason) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Nothing started: no log, nothing at the destination.
    EXPECT_TRUE(fs::is_empty(logs_));
    EXPECT_TRUE(fs::is_empty(dest_));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliMalformedPatternTest,
    ::testing::Values(MalformedCase{{"--exclude", "Thumbs.db", "--exclude", "[abc"}, "[abc", "a \"[\" has no closing \"]\""},
                      MalformedCase{{"--exclude=photos//raw", "--verify"}, "photos//raw",
                                    "a path with an empty part, \".\" or \"..\" matches nothing below the share"},
                      MalformedCase{{"--exclude", "../up"}, "../up",
                                    "a path with an empty part, \".\" or \"..\" matches nothing below the share"},
                      MalformedCase{{"--exclude", "/"}, "/", "the pattern names nothing"}),
    [](const auto& info) { return CaseName(info.param.pattern); });

}  // namespace
}  // namespace velunor::test
