// Many workers at once against the real servers, run after run, with several
// shares in each run, so that connections to new shares are set up while other
// workers copy: every file must arrive whole and be logged once. Also built with
// AddressSanitizer and with ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/job/copy_run.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

class ParallelStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceShares.clear();
        for (const std::string& share : kJapaneseShares) options.sourceShares.push_back({share, "", ""});
        options.destShares = {{"backup", "", ""}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    // About 130 files a share, and two large files.
    static std::vector<SampleFile> Tree(int seed) {
        std::vector<SampleFile> files = DocumentTree(seed, 6, 20);
        // Large enough to take several reads and writes each.
        for (int i = 0; i < 2; ++i)
            files.push_back({"大きな資料" + std::to_string(i) + ".bin", std::string(3 * 1024 * 1024 + i, 'b'),
                             1700000000000000000LL});
        return files;
    }

    static size_t Count(const std::string& log, const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    static SambaPair* pair_;
};
SambaPair* ParallelStressTest::pair_ = nullptr;

TEST_F(ParallelStressTest, SeveralSharesPerRunArriveWholeRunAfterRun) {
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    std::vector<std::vector<SampleFile>> trees;
    size_t expectedDone = 0;
    for (size_t s = 0; s < kJapaneseShares.size(); ++s) {
        trees.push_back(Tree(static_cast<int>(s)));
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath(kJapaneseShares[s]), trees.back()));
        // Each file, each of the 6 + 18 folders below the share, and the share's own folder.
        expectedDone += trees.back().size() + 6 + 18 + 1;
    }
    const std::string localRoot = pair_->NewTempDir("dest");
    const std::string remoteDisk = pair_->Dest().SharePath("backup");

    for (int round = 0; round < 2; ++round) {
        for (int workers : {4, 8, 16}) {
            for (bool remote : {true, false}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(workers) +
                             (remote ? " workers to the other server" : " workers to a local folder"));
                const std::string disk = remote ? remoteDisk : localRoot;
                for (const std::string& share : kJapaneseShares) fs::remove_all(disk + "/" + share);
                CopyJob job;
                for (const std::string& share : kJapaneseShares)
                    job.sources.push_back(Share("127.0.0.2", share, "nasuser", "naspass"));
                job.recordCopiedFiles = 1;
                job.logFolder = pair_->NewTempDir("logs");
                job.parallelCopies = workers;
                AimAtDestination(job, remote, localRoot);
                PassReport report = RunPass(job);
                EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog;
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_DONE) + " : "), expectedDone);
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u) << report.resultLog;
                for (size_t s = 0; s < kJapaneseShares.size(); ++s)
                    for (const SampleFile& file : trees[s])
                        ASSERT_EQ(ReadWholeFile(disk + "/" + kJapaneseShares[s] + "/" + file.relativePath), file.content)
                            << kJapaneseShares[s] << "/" << file.relativePath;
            }
        }
    }
}

}  // namespace
}  // namespace velunor::test
