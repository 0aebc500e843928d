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

const std::vector<std::string> kShares = {"総務", "営業部", "技術資料"};

// A process that spins on one core until the object goes.
class BusyProcess {
public:
    BusyProcess() {
        pid_ = fork();
        if (pid_ == 0) {
            for (volatile unsigned long n = 0;; n = n + 1) {
            }
        }
    }
    ~BusyProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    BusyProcess(const BusyProcess&) = delete;
    BusyProcess& operator=(const BusyProcess&) = delete;

private:
    pid_t pid_ = -1;
};

class CliStressTest : public ::testing::Test {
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
    inline static SambaPair* pair_ = nullptr;
};

std::vector<SampleFile> ShareTree(int seed) {
    std::vector<SampleFile> files;
    for (int folder = 0; folder < 10; ++folder) {
        for (int file = 0; file < 13; ++file) {
            const int n = seed * 1000 + folder * 13 + file;
            std::string content(static_cast<size_t>(200 + (n * 7919) % 200000), '\0');
            for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + n) & 0xff);
            files.push_back({"フォルダ" + std::to_string(folder) + "/下位" + std::to_string(folder % 3) + "/文書_" +
                                 std::to_string(file) + ".docx",
                             content, 1700000000000000000LL + n});
        }
    }
    return files;
}

TEST_F(CliStressTest, SeveralSharesSmbToSmbRunAfterRunOnABusyMachine) {
    ASSERT_NE(pair_, nullptr) << "the servers did not start";
    std::vector<std::vector<SampleFile>> trees;
    for (size_t s = 0; s < kShares.size(); ++s) {
        trees.push_back(ShareTree(static_cast<int>(s)));
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath(kShares[s]), trees.back()));
    }
    const std::string scratch = pair_->NewTempDir("cli");
    const std::string sourceAuth = WriteAuthFile(scratch, "source.auth", "nasuser", "naspass");
    const std::string destAuth = WriteAuthFile(scratch, "dest.auth", "fsuser", "fspass");
    const std::string disk = pair_->Dest().SharePath("backup");

    BusyProcess busy;
    for (int run = 0; run < 8; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        for (const auto& e : fs::directory_iterator(disk)) fs::remove_all(e.path());
        std::vector<std::string> args{"--source-host", "127.0.0.2", "--source-auth", sourceAuth, "--dest-host",
                                      "127.0.0.3", "--dest-share", "backup", "--dest-auth", destAuth,
                                      "--log-folder", pair_->NewTempDir("logs"), "--yes"};
        for (const std::string& share : kShares) {
            args.push_back("--share");
            args.push_back(share);
        }
        CliResult r = RunCli(args, 300000);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        for (size_t s = 0; s < kShares.size(); ++s)
            for (const SampleFile& file : trees[s])
                ASSERT_EQ(ReadFile(disk + "/" + kShares[s] + "/" + file.relativePath), file.content)
                    << kShares[s] << "/" << file.relativePath;
    }
}

}  // namespace
}  // namespace velunor::test
