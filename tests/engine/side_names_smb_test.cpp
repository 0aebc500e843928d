// Source files named like a copy's own side files (".velunor-NAME.partial",
// ".velunor-NAME.aside", the hashed form of a long name, and the next variant
// of each), each beside the file whose side name it is: every one is copied like
// any other file, nothing is taken for a leftover, and no two copies rename onto
// each other, with one worker and with eight, to a local folder and to the
// other server, over two passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/job/copy_run.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "platform/side_names.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

struct SideNameCase {
    const char* label;
    bool remote;
    int workers;
};

void PrintTo(const SideNameCase& c, std::ostream* os) { *os << c.label; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Each file beside the files named like its side files, with contents that
// tell them all apart.
std::vector<SampleFile> Twins() {
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "R" + std::to_string(i) + ".bin";
        names.push_back(name);
        for (uint32_t variant : {0u, 1u}) {
            const platform::SideNames side = platform::SideNamesOf(name, variant);
            names.push_back(side.temp);
            names.push_back(side.aside);
        }
    }
    // Long enough that its side names are hashed.
    const std::string longName = std::string(240, 'L') + ".txt";
    names.push_back(longName);
    names.push_back(platform::SideNamesOf(longName, 0).temp);
    names.push_back(platform::SideNamesOf(longName, 0).aside);
    // A side name's own side names, and one that differs only in case.
    names.push_back(platform::SideNamesOf(platform::SideNamesOf("R0.bin", 0).temp, 0).temp);
    names.push_back(".VELUNOR-R1.BIN.PARTIAL~2");
    std::vector<SampleFile> files;
    int n = 0;
    for (const std::string& name : names) {
        std::string content(static_cast<size_t>(3000 + 977 * n), '\0');
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 7 + n * 13) & 0xff);
        files.push_back({"twins/" + name, content, 1700000000000000000LL + n});
        ++n;
    }
    return files;
}

class SideNamesSmbTest : public ::testing::TestWithParam<SideNameCase> {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    inline static SambaPair* pair_ = nullptr;
};

TEST_P(SideNamesSmbTest, FilesNamedLikeSideFilesAreCopiedLikeAnyOther) {
    const SideNameCase& c = GetParam();
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    const std::string source = pair_->Source().SharePath("data");
    for (const auto& e : fs::directory_iterator(source)) fs::remove_all(e.path());
    const std::vector<SampleFile> files = Twins();
    ASSERT_TRUE(WriteTree(source, files));
    const std::string localRoot = pair_->NewTempDir("dest");
    const std::string disk = c.remote ? pair_->Dest().SharePath("backup") : localRoot;
    for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass + 1));
        CopyJob job;
        job.sources = {Share("127.0.0.2", "data", "nasuser", "naspass")};
        job.logFolder = pair_->NewTempDir("logs");
        job.recordCopiedFiles = 1;
        job.parallelCopies = c.workers;
        job.perShareFolder = 0;
        AimAtDestination(job, c.remote, localRoot);
        PassReport report = RunPass(job);
        EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog;
        const int word = pass == 0 ? IDS_ITEM_DONE : IDS_ITEM_SKIPPED;
        EXPECT_EQ(Count(report.resultLog, LoadString(word) + " : \\\\127.0.0.2\\data\\twins\\"), files.size())
            << report.resultLog;
        EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u) << report.resultLog;
        std::map<std::string, std::string> found;
        for (const auto& e : fs::directory_iterator(disk + "/twins")) found[e.path().filename()] = ReadWholeFile(e.path());
        EXPECT_EQ(found.size(), files.size());  // nothing more: no side file was left behind
        for (const SampleFile& file : files)
            EXPECT_EQ(found[file.relativePath.substr(6)], file.content) << file.relativePath;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SideNamesSmbTest,
                         ::testing::Values(SideNameCase{"LocalOneWorker", false, 1},
                                           SideNameCase{"LocalEightWorkers", false, 8},
                                           SideNameCase{"SmbOneWorker", true, 1},
                                           SideNameCase{"SmbEightWorkers", true, 8}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
