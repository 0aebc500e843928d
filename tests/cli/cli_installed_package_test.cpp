// The Debian package as installed: scripts/test's package step unpacks it into a
// scratch root and runs these tests with VELUNOR_INSTALLED_ROOT naming that root,
// from a folder outside the build. Without it they are skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "engine/tree_builder.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kTimeNs = 1700000000000000000LL;

const char* InstalledRoot() {
    const char* root = std::getenv("VELUNOR_INSTALLED_ROOT");
    return root && *root ? root : nullptr;
}

class InstalledPackageTest : public CliCopyTest {
public:
    // No servers for tests that are skipped.
    static void SetUpTestSuite() {
        if (InstalledRoot()) CliCopyTest::SetUpTestSuite();
    }

protected:
    void SetUp() override {
        if (!InstalledRoot()) GTEST_SKIP() << "VELUNOR_INSTALLED_ROOT is not set (scripts/test's package step sets it)";
        root_ = fs::canonical(InstalledRoot()).string();
        cli_ = root_ + "/usr/bin/velunor-cli";
        CliCopyTest::SetUp();
    }

    static bool Inside(const std::string& path, const std::string& folder) {
        return path.rfind(folder + "/", 0) == 0 || path == folder;
    }

    std::string root_, cli_;
};

TEST_F(InstalledPackageTest, RunsOutsideTheBuildWithItsOwnWorker) {
    const std::string build = fs::canonical(VELUNOR_BINARY_DIR).string();
    const std::string here = fs::current_path().string();
    ASSERT_FALSE(Inside(root_, build)) << root_;
    ASSERT_FALSE(Inside(here, build) || Inside(here, fs::canonical(VELUNOR_SOURCE_DIR).string())) << here;
    // The worker sits where the programs look for it when installed, not beside them.
    EXPECT_EQ(::access((root_ + "/usr/lib/velunor/velunor-file-worker").c_str(), X_OK), 0);
    EXPECT_FALSE(fs::exists(root_ + "/usr/bin/velunor-file-worker"));
    // An installed program must not find anything in a build tree: no path to one is in it.
    for (const char* program : {"/usr/bin/velunor-cli", "/usr/bin/velunor", "/usr/lib/velunor/velunor-file-worker"}) {
        const std::string bytes = ReadFile(root_ + program);
        ASSERT_FALSE(bytes.empty()) << program;
        EXPECT_EQ(bytes.find(build), std::string::npos) << program << " names the build folder " << build;
    }
    CliResult version = RunProgram(cli_, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("velunor-cli ", 0), 0u) << version.out;

    // Copies fork their workers from the program itself; the worker program is what a
    // program starts when it cannot. A program in usr/bin (the lookup of the product,
    // in a probe placed there for the moment) must find the installed one, and that
    // one must start: its libraries resolve, and without its socket it says no.
    const std::string probe = root_ + "/usr/bin/velunor-helper-probe";
    fs::copy_file(std::string(VELUNOR_BINARY_DIR) + "/tests/velunor-helper-probe", probe);
    CliResult found = RunProgram(probe, {});
    fs::remove(probe);
    std::error_code error;
    EXPECT_EQ(fs::weakly_canonical(Trim(found.out), error).string(), root_ + "/usr/lib/velunor/velunor-file-worker")
        << found.out << found.err;
    CliResult worker = RunProgram(root_ + "/usr/lib/velunor/velunor-file-worker", {});
    EXPECT_EQ(worker.exitCode, 2) << worker.err;
}

// A copy to the other server and a verify of it, with the installed program.
TEST_F(InstalledPackageTest, CopiesAndVerifiesAgainstTheServers) {
    ASSERT_TRUE(ReplaceSourceTree({{"readme.txt", "hello\r\n", kTimeNs},
                                   {"経理部/帳簿 2026.txt", std::string(70000, 'x'), kTimeNs},
                                   {"a/b/c.bin", std::string(5000, 'y'), kTimeNs}}));
    CliResult copy = RunProgram(cli_, RemoteJob(destAuth_, {"--parallel", "2"}));
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    const std::string backup = pair_->Dest().SharePath("backup") + "/data";
    EXPECT_EQ(ReadFile(backup + "/readme.txt"), "hello\r\n");
    EXPECT_EQ(ReadFile(backup + "/経理部/帳簿 2026.txt"), std::string(70000, 'x'));
    EXPECT_EQ(ReadFile(backup + "/a/b/c.bin"), std::string(5000, 'y'));
    EXPECT_TRUE(fs::exists(Trim(copy.out))) << copy.out;

    CliResult verify = RunProgram(cli_, RemoteJob(destAuth_, {"--verify-content"}));
    EXPECT_EQ(verify.exitCode, 0) << verify.err;
    EXPECT_TRUE(fs::exists(Trim(verify.out))) << verify.out;
}

}  // namespace
}  // namespace velunor::test
