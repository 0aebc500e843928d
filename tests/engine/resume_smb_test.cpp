// A large file whose copy a crashing server cuts off half way (every smbd of one
// end killed, started again 1.5 s later): once the server answers again the
// copy goes on from the bytes its temporary file holds. The run ends complete,
// the copy is byte-identical, and the source server reads little more than the
// half it had not sent yet. A source that changes while its server is down is
// never joined to what was copied of it before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "engine/job/copy_run.h"
#include "engine/run_harness.h"
#include "fixture/large_file.h"
#include "fixture/process_stall.h"
#include "fixture/samba_fixture.h"
#include "fixture/server_reads.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kSize = 300ull << 20;
constexpr long long kTimeNs = 1700000000000000000LL;
// What the source may read after the cut beyond the part not yet copied: the
// bytes compared where the two parts join (1 MiB), a read or two in flight, the
// requests of the rest of the run.
constexpr uint64_t kSlack = 8ull << 20;

enum class Cut { SourceCrashes, DestinationCrashes, SourceChangesWhileDown };

struct ResumeCase {
    const char* label;
    Cut cut;
    bool remote;  // to the other server, else to a local folder
};

void PrintTo(const ResumeCase& c, std::ostream* os) { *os << c.label; }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

uint64_t SizeOr0(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

bool HasSideFile(const std::string& root) {
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().filename().string().rfind(".velunor", 0) == 0) return true;
    return false;
}

class ResumeSmbTest : public ::testing::TestWithParam<ResumeCase> {
protected:
    static void SetUpTestSuite() { pair_ = SambaPair::Start(SambaPairOptions{}).release(); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    inline static SambaPair* pair_ = nullptr;
};

TEST_P(ResumeSmbTest, ACopyCutOffHalfWayGoesOnWhereItStopped) {
    const ResumeCase& c = GetParam();
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    const std::string source = pair_->Source().SharePath("data");
    for (const auto& e : fs::directory_iterator(source)) fs::remove_all(e.path());
    ASSERT_TRUE(WriteLargeFile(source + "/big.bin", kSize, 1, kTimeNs));
    const std::string localRoot = pair_->NewTempDir("dest");
    const std::string disk = c.remote ? pair_->Dest().SharePath("backup") : localRoot;
    for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
    const std::string temp = disk + "/.velunor-big.bin.partial";

    CopyJob job;
    job.sources = {Share("127.0.0.2", "data", "nasuser", "naspass")};
    job.logFolder = pair_->NewTempDir("logs");
    job.recordCopiedFiles = 1;
    job.perShareFolder = 0;
    job.reconnectMinutes = 2;
    AimAtDestination(job, c.remote, localRoot);

    PassReport report;
    std::thread run([&] { report = RunPass(job); });
    // The servers are restarted from this thread: it lives as long as the suite's
    // servers, and smbd dies with the thread that started it.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (SizeOr0(temp) < kSize / 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    SambaServer& crashing = c.cut == Cut::DestinationCrashes ? pair_->Dest() : pair_->Source();
    // Held still from the moment the copy is half way, so that however loaded the machine,
    // the copy cannot end between this look and the crash.
    std::vector<pid_t> held = crashing.ConnectionPids();
    held.push_back(crashing.Pid());
    Stall stall(held);
    const uint64_t heldAtCut = SizeOr0(temp);
    // A source started again counts from its new start: only its old main
    // process is to be known, which takes no time here.
    const ServerReads oldSource{pair_->Source().Pid(), 0};
    // While the server is down, the copy waits: what it had done is what it did before the cut.
    bool copiedBeforeTheCut = false;
    // The source is rewritten before its server answers again, however slow the machine.
    const bool restarted = crashing.KillAndRestart(1500, [&] {
        copiedBeforeTheCut = fs::exists(disk + "/big.bin");
        if (c.cut == Cut::SourceChangesWhileDown)
            WriteLargeFile(source + "/big.bin", kSize, 2, kTimeNs + 1000000000LL);
    });
    // A source not restarted has read nothing since the cut: the copy waits for the destination.
    const ServerReads afterCut = c.cut == Cut::DestinationCrashes ? ReadsOf(pair_->Source(), false) : oldSource;
    run.join();
    ASSERT_TRUE(restarted);
    ASSERT_GE(heldAtCut, kSize / 2) << "the copy never got half way";
    ASSERT_FALSE(copiedBeforeTheCut) << "the copy ended before the cut";

    if (c.cut == Cut::SourceChangesWhileDown) {
        // Never pieces of both versions: either the copy, found changed since its
        // listing, is an error with nothing at the destination, or it was copied again
        // from its start and is the new version, whole, as a later pass would make it.
        EXPECT_FALSE(HasSideFile(disk));
        if (report.runResult != RunResult::Done) {
            EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_ERROR) + " : \\\\127.0.0.2\\data\\big.bin"), 1u)
                << report.resultLog;
            EXPECT_FALSE(fs::exists(disk + "/big.bin"));
        } else {
            EXPECT_EQ(LargeFileDifference(source + "/big.bin", disk + "/big.bin"), "") << report.resultLog;
        }
        return;
    }
    const uint64_t readAfterCut = ReadBetween(afterCut, ReadsOf(pair_->Source(), true));
    std::cout << "temporary file at the cut: " << heldAtCut << " bytes; the source read " << readAfterCut
              << " bytes after it\n";
    EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog << report.errorList;
    EXPECT_EQ(Count(report.resultLog, LoadString(IDS_ITEM_DONE) + " : \\\\127.0.0.2\\data\\big.bin"), 1u)
        << report.resultLog;
    EXPECT_EQ(LargeFileDifference(source + "/big.bin", disk + "/big.bin"), "");
    EXPECT_LE(readAfterCut, kSize - heldAtCut + kSlack) << "the copy began again";
    // Most of the rest came after the cut: it did cut the copy off.
    EXPECT_GE(readAfterCut, (kSize - heldAtCut) / 2) << "the copy had ended before the cut";
    EXPECT_FALSE(HasSideFile(disk));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ResumeSmbTest,
    ::testing::Values(ResumeCase{"SourceCrashesToALocalFolder", Cut::SourceCrashes, false},
                      ResumeCase{"SourceCrashesToTheOtherServer", Cut::SourceCrashes, true},
                      ResumeCase{"DestinationCrashes", Cut::DestinationCrashes, true},
                      ResumeCase{"SourceChangesWhileItsServerIsDown", Cut::SourceChangesWhileDown, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
