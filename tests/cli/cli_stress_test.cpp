// velunor-cli as administrators run it: several shares with Japanese names in one
// run, SMB to SMB with the default workers, run after run, while another process
// keeps the machine busy. Every run must end with exit code 0 and every file whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

// A process that spins on one core until the object goes.
class BusyProcess {
public:
    BusyProcess() {
        pid_ = fork();
        if (pid_ == 0) {
            // The child never leaves this loop, so it cannot return into the test code. The
            // volatile counter keeps the compiler from dropping the loop.
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
    }
    ~BusyProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        // Reaps the killed child, which would otherwise remain as a zombie.
        waitpid(pid_, nullptr, 0);
    }
    // A copy would kill and reap the same pid a second time.
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;

private:
    pid_t pid_ = -1;
};

class CliStressTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        // The source host serves just the shares added below.
        options.sourceShares.clear();
        for (const std::string& share : kJapaneseShares) options.sourceShares.push_back({share, "", ""});
        options.destShares = {{"backup", "", ""}};
        // Held as a raw pointer for the whole suite; TearDownTestSuite deletes it.
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    inline static SambaPair* pair_ = nullptr;
};

TEST_F(CliStressTest, SeveralSharesSmbToSmbRunAfterRunOnABusyMachine) {
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    std::vector<std::vector<SampleFile>> trees;
    for (size_t s = 0; s < kJapaneseShares.size(); ++s) {
        // trees[s] belongs to kJapaneseShares[s]; the comparison at the end relies on this shared
        // index.
        trees.push_back(DocumentTree(static_cast<int>(s), 10, 13));
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath(kJapaneseShares[s]), trees.back()));
    }
    const std::string scratch = pair_->NewTempDir("cli");
    const std::string sourceAuth = WriteAuthFile(scratch, "source.auth", "nasuser", "naspass");
    const std::string destAuth = WriteAuthFile(scratch, "dest.auth", "fsuser", "fspass");
    const std::string disk = pair_->Dest().SharePath("backup");

    // Started after the trees are written, so the load falls on the runs. Its destructor ends the
    // process even when an ASSERT leaves the test early.
    BusyProcess busy;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Emptied before each run, so a file left by an earlier run cannot pass for one copied by
        // this run.
        for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
        std::vector<std::string> args{"--source-host", "127.0.0.2", "--source-auth", sourceAuth, "--dest-host",
                                      "127.0.0.3", "--dest-share", "backup", "--dest-auth", destAuth,
                                      "--log-folder", pair_->NewTempDir("logs"), "--yes"};
        // One --share pair per name puts all the shares into a single job.
        for (const std::string& share : kJapaneseShares) {
            args.push_back("--share");
            args.push_back(share);
        }
        // A run that hangs is killed after 300000 ms, five minutes, and its exit code of -1 then
        // fails the check below.
        CliResult r = RunCli(args, 300000);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Reads the files straight from the destination's folder, not over SMB, and compares whole
        // contents. Each share is expected in a folder of its own name below the backup share.
        for (size_t s = 0; s < kJapaneseShares.size(); ++s)
            for (const SampleFile& file : trees[s])
                ASSERT_EQ(ReadFile(disk + "/" + kJapaneseShares[s] + "/" + file.relativePath), file.content)
                    << kJapaneseShares[s] << "/" << file.relativePath;
    }
}

}  // namespace
}  // namespace velunor::test
