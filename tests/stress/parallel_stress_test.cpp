// Many workers at once against the real servers, run after run, each run with
// new client contexts: every file must arrive whole and be logged once. Also
// built with AddressSanitizer and with ThreadSanitizer (scripts/test).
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

class ParallelStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}};
        options.destShares = {{"backup", "", ""}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    static std::vector<SampleFile> Tree() {
        std::vector<SampleFile> files;
        for (int folder = 0; folder < 8; ++folder) {
            for (int file = 0; file < 20; ++file) {
                std::string content(static_cast<size_t>((folder * 20 + file) * 97 % 9000), '\0');
                for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + file) & 0xff);
                files.push_back({"d" + std::to_string(folder) + "/s" + std::to_string(file % 3) + "/f" +
                                     std::to_string(file) + ".bin",
                                 content, 1700000000000000000LL + file});
            }
        }
        // Large enough to take several reads and writes each.
        for (int i = 0; i < 2; ++i)
            files.push_back({"big" + std::to_string(i) + ".bin", std::string(3 * 1024 * 1024 + i, 'b'),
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

TEST_F(ParallelStressTest, ManyWorkersCopyEveryFileWholeRunAfterRun) {
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    const std::vector<SampleFile> tree = Tree();
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), tree));
    const std::string localRoot = pair_->NewTempDir("dest");
    const std::string remoteDisk = pair_->Dest().SharePath("backup") + "/data";

    for (int round = 0; round < 2; ++round) {
        for (int workers : {2, 8, 16}) {
            for (bool remote : {false, true}) {
                SCOPED_TRACE(std::to_string(workers) + (remote ? " workers to the other server" : " workers to a local folder"));
                const std::string disk = remote ? remoteDisk : localRoot + "/data";
                fs::remove_all(disk);
                CopyJob job;
                job.sources = {Share("127.0.0.2", "data", "nasuser", "naspass")};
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
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_DONE) + " : "), tree.size() + 8 * 4 + 1)
                    << report.resultLog;
                EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u);
                for (const SampleFile& file : tree)
                    EXPECT_EQ(ReadWholeFile(disk + "/" + file.relativePath), file.content) << file.relativePath;
            }
        }
    }
}

}  // namespace
}  // namespace velunor::test
