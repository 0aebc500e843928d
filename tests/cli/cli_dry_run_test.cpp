// velunor-cli --dry-run against the two test hosts: the destination's disk is left
// exactly as it was (names, sizes, contents, times, and the change times that any
// write, descriptor or attribute change would move), while the logs, counts and bytes
// are those of the copy that follows it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kFirstTimeNs = 1700000000000000000LL;
constexpr long long kLaterTimeNs = 1710000000000000000LL;

long long Ns(const timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

// One line per entry below `root` and for `root` itself: kind, size, last-write and
// change times, mode, and a hash of a file's content.
std::vector<std::string> DiskState(const std::string& root) {
    std::vector<std::string> lines;
    auto describe = [&lines](const fs::path& path, const std::string& name) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            lines.push_back(name + " (unreadable)");
            return;
        }
        std::ostringstream line;
        line << name << (S_ISDIR(st.st_mode) ? " folder " : " file ") << st.st_size << " mtime " << Ns(st.st_mtim)
             << " ctime " << Ns(st.st_ctim) << " mode " << std::oct << st.st_mode;
        if (S_ISREG(st.st_mode)) line << " content " << std::hash<std::string>{}(ReadFile(path));
        lines.push_back(line.str());
    };
    describe(root, ".");
    for (const auto& e : fs::recursive_directory_iterator(root))
        describe(e.path(), fs::relative(e.path(), root).string());
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines of a log without those that name when it ran.
// A preview's lines with its words for files it would copy put back to the copy's word.
std::vector<std::string> AsCopied(std::vector<std::string> lines) {
    for (std::string& line : lines)
        for (int word : {IDS_ITEM_PREVIEW_NEW, IDS_ITEM_PREVIEW_CHANGED})
            if (line.rfind(LoadString(word), 0) == 0) line = LoadString(IDS_ITEM_DONE) + line.substr(LoadString(word).size());
    return lines;
}

// What each line says after its label: the figures, without the words.
std::vector<std::string> Values(const std::vector<std::string>& lines) {
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        const size_t at = line.find(" : ");
        values.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return values;
}

std::vector<std::string> WithoutTimes(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) {
        for (int label : {IDS_LABEL_START, IDS_LABEL_END, IDS_LABEL_DURATION})
            if (line.rfind(LoadString(label), 0) == 0) return true;
        return false;
    });
    return lines;
}

struct PassLogs {
    std::vector<std::string> result;
    std::vector<std::string> summary;
};

PassLogs LogsOf(const CliResult& run) {
    const std::string summary = run.out.substr(0, run.out.find('\n'));
    const std::string result = summary.substr(0, summary.size() - std::string("_summary.log").size()) + ".log";
    return {LogLines(ReadFile(result)), LogLines(ReadFile(summary))};
}

// "dry run: N file(s) of B bytes would be copied; ..." on stderr: N and B.
std::pair<unsigned long long, unsigned long long> DryRunFigures(const std::string& err) {
    const size_t at = err.find("dry run: ");
    if (at == std::string::npos) return {~0ull, ~0ull};
    unsigned long long files = 0, bytes = 0;
    if (std::sscanf(err.c_str() + at, "dry run: %llu file(s) of %llu bytes", &files, &bytes) != 2) return {~0ull, ~0ull};
    return {files, bytes};
}

// The files the log names with the copy word, and the sum of their sizes on the source's disk.
std::pair<unsigned long long, unsigned long long> CopiedFiles(const std::vector<std::string>& resultLog,
                                                              const std::string& sourceDisk) {
    const std::string prefix = LoadString(IDS_ITEM_DONE) + " : \\\\127.0.0.2\\data";
    unsigned long long files = 0, bytes = 0;
    for (const std::string& line : resultLog) {
        if (line.rfind(prefix, 0) != 0) continue;
        std::string relative = line.substr(prefix.size());
        std::replace(relative.begin(), relative.end(), '\\', '/');
        const fs::path path = sourceDisk + relative;
        if (!fs::is_regular_file(path)) continue;
        ++files;
        bytes += fs::file_size(path);
    }
    return {files, bytes};
}

struct DryRunCase {
    const char* label;
    bool remote;
    std::vector<std::string> options;  // of the copy, the same for every pass
};

void PrintTo(const DryRunCase& c, std::ostream* os) { *os << c.label; }

class CliDryRunTest : public CliCopyTest {
protected:
    void SetUp() override {
        CliCopyTest::SetUp();
        ASSERT_TRUE(ReplaceSourceTree({{"same.txt", "same", kFirstTimeNs},
                                      {"changed.txt", "before", kFirstTimeNs},
                                      {"touched.txt", "same bytes", kFirstTimeNs},
                                      {"sub/deep.txt", "deep", kFirstTimeNs},
                                      {"sub/kept.bin", std::string(3000, 'k'), kFirstTimeNs}}));
    }

    std::vector<std::string> Job(const DryRunCase& c, std::vector<std::string> extra) {
        std::vector<std::string> args = c.remote ? RemoteJob(destAuth_) : LocalJob();
        // Each pass in a log folder of its own.
        *std::find(args.begin(), args.end(), logs_) = pair_->NewTempDir("logs");
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("--record-copied-files");
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::string DestDisk(const DryRunCase& c) const { return c.remote ? pair_->Dest().SharePath("backup") : dest_; }

    // What happens at the source after the first pass: new, changed and re-timed
    // files, and a new folder with files and a folder of its own.
    void PlantChanges() {
        const std::string source = pair_->Source().SharePath("data");
        ASSERT_TRUE(WriteTree(source, {{"new.txt", "new", kLaterTimeNs},
                                       {"changed.txt", "after, and longer", kLaterTimeNs},
                                       {"touched.txt", "same bytes", kLaterTimeNs},
                                       {"sub/new in sub.txt", "below", kLaterTimeNs},
                                       {"新しいフォルダー/a.txt", "a", kLaterTimeNs},
                                       {"新しいフォルダー/inner/b.bin", std::string(5000, 'b'), kLaterTimeNs}}));
    }

    // A first copy, changes at the source, a dry run and the copy after it: the dry
    // run leaves the destination's disk as it was and logs what that copy then does.
    void DryRunThenCopy(const DryRunCase& c);
};

void CliDryRunTest::DryRunThenCopy(const DryRunCase& c) {
    const std::string disk = DestDisk(c);
    CliResult first = RunCli(Job(c, {}));
    ASSERT_EQ(first.exitCode, 0) << first.err;
    PlantChanges();

    const std::vector<std::string> before = DiskState(disk);
    CliResult dry = RunCli(Job(c, {"--dry-run", "--yes"}));
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(DiskState(disk), before);

    CliResult real = RunCli(Job(c, {"--yes"}));
    ASSERT_EQ(real.exitCode, 0) << real.err;
    // The real pass changes what the dry run left alone.
    EXPECT_NE(DiskState(disk), before);

    const PassLogs preview = LogsOf(dry), copy = LogsOf(real);
    ASSERT_FALSE(preview.result.empty());
    EXPECT_EQ(preview.result.front(), LoadString(IDS_LOG_PREVIEW));
    EXPECT_EQ(copy.result.front().rfind(LoadString(IDS_LABEL_FORCE_FULL), 0), 0u) << copy.result.front();
    // Every other line, items and header alike, is the copy's, times aside.
    // Every other line, items and header alike, is the copy's, times aside, but for the word
    // that tells a new file from one the copy would replace.
    EXPECT_EQ(WithoutTimes(AsCopied({preview.result.begin() + 1, preview.result.end()})), WithoutTimes(copy.result));
    const bool forcedCopy = std::find(c.options.begin(), c.options.end(), "--force-full-copy") != c.options.end();
    for (const auto& [word, name] : {std::pair{IDS_ITEM_PREVIEW_NEW, "new.txt"}, std::pair{IDS_ITEM_PREVIEW_CHANGED, "changed.txt"},
                                     std::pair{forcedCopy ? IDS_ITEM_PREVIEW_CHANGED : IDS_ITEM_SKIPPED, "same.txt"}}) {
        const std::string line = LoadString(word) + " : \\\\127.0.0.2\\data\\" + name;
        EXPECT_EQ(std::count(preview.result.begin(), preview.result.end(), line), 1) << line;
    }
    // The summary says it was a preview first, then has the copy's figures; the file
    // counts are worded as what the copy would do.
    ASSERT_FALSE(preview.summary.empty());
    EXPECT_EQ(preview.summary.front(), LoadString(IDS_LOG_PREVIEW));
    EXPECT_EQ(Values(WithoutTimes({preview.summary.begin() + 1, preview.summary.end()})),
              Values(WithoutTimes(copy.summary)));
    EXPECT_EQ(std::count_if(preview.summary.begin(), preview.summary.end(),
                            [](const std::string& line) { return line.rfind(LoadString(IDS_COUNT_FILES_TO_COPY), 0) == 0; }),
              1);

    const auto copied = CopiedFiles(copy.result, pair_->Source().SharePath("data"));
    EXPECT_EQ(DryRunFigures(dry.err), copied) << dry.err;
    // The decision differed by file: new and changed ones copied, the unchanged skipped.
    const bool forced = std::find(c.options.begin(), c.options.end(), "--force-full-copy") != c.options.end();
    EXPECT_EQ(copied.first, forced ? 9u : 6u);
    const std::string skippedLine = LoadString(IDS_ITEM_SKIPPED) + " : \\\\127.0.0.2\\data\\same.txt";
    EXPECT_EQ(std::count(preview.result.begin(), preview.result.end(), skippedLine), forced ? 0 : 1);
}

class CliDryRunCaseTest : public CliDryRunTest, public ::testing::WithParamInterface<DryRunCase> {};

TEST_P(CliDryRunCaseTest, WritesNothingAndLogsWhatTheCopyThenDoes) { DryRunThenCopy(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Destinations, CliDryRunCaseTest,
    ::testing::Values(DryRunCase{"LocalFolder", false, {}}, DryRunCase{"Share", true, {}},
                      DryRunCase{"LocalFolderForced", false, {"--force-full-copy"}},
                      DryRunCase{"ShareRootWithParallelOne", true, {"--no-share-folder", "--parallel", "1"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A first pass as a dry run: not even the share's folder is made, and at a share with
// ACLs the owner-right check (which writes a probe file) is left out, so an account that
// a copy would be refused for is not.
TEST_P(CliDryRunCaseTest, AFirstDryRunIntoAnEmptyDestinationCreatesNothing) {
    const DryRunCase& c = GetParam();
    const std::string disk = DestDisk(c);
    const std::vector<std::string> before = DiskState(disk);
    std::vector<std::string> extra{"--dry-run"};
    if (c.remote) extra.push_back("--copy-acl");  // as an account that may not set owners
    CliResult dry = RunCli(Job(c, extra));
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(DiskState(disk), before);
    EXPECT_TRUE(fs::is_empty(disk));
    const PassLogs preview = LogsOf(dry);
    ASSERT_FALSE(preview.result.empty());
    EXPECT_EQ(preview.result.front(), LoadString(IDS_LOG_PREVIEW));
    // Everything would be copied: the five files, with their sizes.
    EXPECT_EQ(DryRunFigures(dry.err), std::make_pair(5ull, 4ull + 6 + 10 + 4 + 3000)) << dry.err;
    for (const auto& [word, path] : {std::pair{IDS_ITEM_DONE, "\\\\127.0.0.2\\data"}, std::pair{IDS_ITEM_DONE, "\\\\127.0.0.2\\data\\sub"},
                                     std::pair{IDS_ITEM_PREVIEW_NEW, "\\\\127.0.0.2\\data\\sub\\kept.bin"}}) {
        const std::string line = LoadString(word) + " : " + path;
        EXPECT_EQ(std::count(preview.result.begin(), preview.result.end(), line), 1) << line;
    }
}

// With ACLs, between shares the accounts administer: unchanged files whose descriptors
// match are skipped, and a dry run writes no descriptor.
class CliDryRunAclTest : public CliDryRunTest {
public:
    static void SetUpTestSuite() { StartPair(false, true); }
};

TEST_F(CliDryRunAclTest, WritesNothingAndLogsWhatTheCopyThenDoes) {
    DryRunThenCopy(DryRunCase{"ShareWithAcls", true, {"--copy-acl"}});
}

}  // namespace
}  // namespace velunor::test
