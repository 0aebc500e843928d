// A server that crashes and boots again in the middle of a run (every smbd
// process killed at once, started again 1.5 s later): the run waits for it, tries
// the item in progress again and ends complete, whenever the crash comes and
// whichever end it hits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/job/copy_run.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

enum class Moment { AtTheShareListing, DuringALargeFile, BetweenFiles };

struct RestartCase {
    const char* label;
    Moment moment;
    bool remote;
    uint32_t reconnectMinutes = 2;  // 0: the run does not wait
    bool destinationRestarts = false;  // the destination server, not the source
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.label; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

bool HasPartial(const std::string& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".partial") return true;
    return false;
}

class ServerRestartTest : public ::testing::TestWithParam<RestartCase> {
protected:
    static void SetUpTestSuite() { pair_ = SambaPair::Start(SambaPairOptions{}).release(); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    inline static SambaPair* pair_ = nullptr;
};

TEST_P(ServerRestartTest, TheRunWaitsForTheServerAndEndsComplete) {
    const RestartCase& c = GetParam();
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    const std::string source = pair_->Source().SharePath("data");
    for (const auto& e : fs::directory_iterator(source)) fs::remove_all(e.path());
    std::vector<SampleFile> files;
    for (int folder = 0; folder < 6; ++folder)
        for (int i = 0; i < 40; ++i)
            files.push_back({"フォルダ" + std::to_string(folder) + "/f" + std::to_string(i) + ".txt",
                             std::string(2000 + 37 * i, static_cast<char>('a' + folder)), 1700000000000000000LL + i});
    // Large enough that the copy is certainly under way when the server goes.
    files.push_back({"large.bin", std::string(160u << 20, 'L'), 1700000000000000000LL});
    ASSERT_TRUE(WriteTree(source, files));
    const std::string localRoot = pair_->NewTempDir("dest");
    const std::string disk = c.remote ? pair_->Dest().SharePath("backup") : localRoot;
    for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());

    CopyJob job;
    job.sources = {Share("127.0.0.2", "data", "nasuser", "naspass")};
    job.logFolder = pair_->NewTempDir("logs");
    job.recordCopiedFiles = 1;
    job.perShareFolder = 0;
    job.reconnectMinutes = c.reconnectMinutes;
    AimAtDestination(job, c.remote, localRoot);

    std::atomic<int> filesDone{0};
    std::atomic<bool> shareBegun{false};
    PassReport report;
    std::thread run([&] {
        report = RunPass(job, [&](const platform::PostedMessage& m, CopyJob&) {
            if (m.message == platform::WM_COPY_SHARE_BEGIN) shareBegun = true;
            if (m.message == platform::WM_COPY_FILE_DONE) ++filesDone;
        });
    });
    // The server is started again from this thread: it lives as long as the
    // suite's servers, and smbd dies with the thread that started it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    auto due = [&] {
        switch (c.moment) {
            case Moment::AtTheShareListing:
                return shareBegun.load();
            case Moment::DuringALargeFile:
                return HasPartial(disk) && fs::exists(disk + "/フォルダ0");
            case Moment::BetweenFiles:
                return filesDone.load() >= 60;
        }
        return false;
    };
    while (!due() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    const bool restarted = (c.destinationRestarts ? pair_->Dest() : pair_->Source()).KillAndRestart(1500);
    run.join();
    ASSERT_TRUE(restarted);
    if (c.reconnectMinutes == 0) {
        // Without time to wait, what the server was asked while down fails, and
        // the folders it could not list are told apart from empty ones.
        EXPECT_NE(report.runResult, RunResult::Done) << report.resultLog;
        EXPECT_GT(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u) << report.resultLog;
        EXPECT_GT(job.progress.foldersNotListed.load(), 0u) << report.resultLog;
        return;
    }
    EXPECT_EQ(job.progress.foldersNotListed.load(), 0u);
    EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog << report.errorList;
    EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR)), 0u) << report.resultLog;
    EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_DONE) + " : \\\\127.0.0.2\\data\\"), files.size() + 6)
        << report.resultLog;
    for (const SampleFile& file : files)
        ASSERT_EQ(ReadWholeFile(disk + "/" + file.relativePath), file.content) << file.relativePath;
    EXPECT_FALSE(HasPartial(disk));
}

INSTANTIATE_TEST_SUITE_P(Moments, ServerRestartTest,
                         ::testing::Values(RestartCase{"AtTheShareListing", Moment::AtTheShareListing, false},
                                           RestartCase{"DuringALargeFileToALocalFolder", Moment::DuringALargeFile, false},
                                           RestartCase{"DuringALargeFileToTheOtherServer", Moment::DuringALargeFile, true},
                                           RestartCase{"BetweenFiles", Moment::BetweenFiles, true},
                                           RestartCase{"DestinationDuringALargeFile", Moment::DuringALargeFile, true,
                                                       2, true},
                                           RestartCase{"AtTheShareListingWithoutWaiting", Moment::AtTheShareListing,
                                                       false, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
