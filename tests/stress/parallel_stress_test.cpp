// Many workers at once against the real servers, run after run, with several
// shares in each run, so that connections to new shares are set up while other
// workers copy: every file must arrive whole and be logged once. Also built with
// AddressSanitizer and with ThreadSanitizer (scripts/test).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/copy_run.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

// Japanese share and folder names, as on the NAS the crash was first seen on.
const std::vector<std::string> kShares = {"総務", "営業部", "技術資料"};

class ParallelStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceShares.clear();
        for (const std::string& share : kShares) options.sourceShares.push_back({share, "", ""});
        options.destShares = {{"backup", "", ""}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    // About 130 files a share in nested folders, a few hundred bytes to 200 KB.
    static std::vector<SampleFile> Tree(int seed) {
        std::vector<SampleFile> files;
        for (int folder = 0; folder < 6; ++folder) {
            for (int file = 0; file < 20; ++file) {
                const int n = seed * 1000 + folder * 20 + file;
                std::string content(static_cast<size_t>(200 + (n * 7919) % 200000), '\0');
                for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + n) & 0xff);
                files.push_back({"フォルダ" + std::to_string(folder) + "/下位" + std::to_string(file % 3) + "/文書_" +
                                     std::to_string(file) + ".docx",
                                 content, 1700000000000000000LL + n});
            }
        }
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
    for (size_t s = 0; s < kShares.size(); ++s) {
        trees.push_back(Tree(static_cast<int>(s)));
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath(kShares[s]), trees.back()));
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
                for (const std::string& share : kShares) fs::remove_all(disk + "/" + share);
                CopyJob job;
                for (const std::string& share : kShares)
                    job.sources.push_back(Share("127.0.0.2", share, "nasuser", "naspass"));
                job.recordCopiedFiles = 1;
                job.logFolder = pair_->NewTempDir("logs");
                job.parallelCopies = workers;
                if (remote) {
                    job.destRoot = "\\\\127.0.0.3\\backup";
                    job.destHost = "127.0.0.3";
                    job.destUser = "fsuser";
                    job.destPassword = "fspass";
                } else {
                    job.destRoot = localRoot;
                }
                PassReport report = RunPass(job);
                EXPECT_EQ(report.runResult, 0) << report.resultLog;
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_DONE) + " : "), expectedDone);
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u) << report.resultLog;
                for (size_t s = 0; s < kShares.size(); ++s)
                    for (const SampleFile& file : trees[s])
                        ASSERT_EQ(ReadWholeFile(disk + "/" + kShares[s] + "/" + file.relativePath), file.content)
                            << kShares[s] << "/" << file.relativePath;
            }
        }
    }
}

}  // namespace
}  // namespace velunor::test
