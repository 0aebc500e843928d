// Authentication files as users write them: with Notepad's byte-order mark,
// with loose permissions, and hostile ones with an endless line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

struct AuthCase {
    const char* label;
    std::string content;
    mode_t mode;
    int exitCode;
    // Expected on stderr; empty: stderr must not hold "authentication file".
    std::string onStderr;
};

void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.label; }

class CliAuthFileTest : public CliCopyTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(CliAuthFileTest, ReadsOrRefusesTheFile) {
    const AuthCase& c = GetParam();
    const std::string path = scratch_ + "/case.auth";
    {
        std::ofstream out(path, std::ios::binary);
        out << c.content;
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    auto args = LocalJob();
    args[5] = path;
    CliResult r = RunCli(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.onStderr.empty()) {
        EXPECT_EQ(r.err.find("authentication file"), std::string::npos) << r.err;
    } else {
        EXPECT_NE(r.err.find(c.onStderr), std::string::npos) << r.err;
    }
    // A file that was read logs in and copies; a refused one copies nothing.
    EXPECT_EQ(fs::exists(dest_ + "/data/readme.txt"), c.exitCode == 0);
}

const std::string kGood = "username = nasuser\npassword = naspass\n";
const std::string kBom = "\xEF\xBB\xBF";
const size_t kLimit = 64 * 1024;

// A comment line of `length` bytes (line end not counted) before the credentials.
std::string LongLine(size_t length) { return "#" + std::string(length - 1, 'x') + "\n" + kGood; }

INSTANTIATE_TEST_SUITE_P(
    Cases, CliAuthFileTest,
    ::testing::Values(AuthCase{"Plain", kGood, 0600, 0, ""},
                      AuthCase{"ByteOrderMark", kBom + kGood, 0600, 0, ""},
                      AuthCase{"ByteOrderMarkAndCrLf", kBom + "username = nasuser\r\npassword = naspass\r\n", 0600,
                               0, ""},
                      // Only at the start of the file is the mark skipped.
                      AuthCase{"ByteOrderMarkLater", "\n" + kBom + kGood, 0600, 64, "names no user"},
                      AuthCase{"GroupReadable", kGood, 0640, 0, "can be read by other users (mode 0640)"},
                      AuthCase{"OthersReadable", kGood, 0604, 0, "can be read by other users (mode 0604)"},
                      AuthCase{"LineAtTheLimit", LongLine(kLimit), 0600, 0, ""},
                      AuthCase{"LineOverTheLimit", LongLine(kLimit + 1), 0600, 64,
                               "line 1 of the authentication file"},
                      AuthCase{"HugeLine", kGood + std::string(8 * kLimit, 'p'), 0600, 64,
                               "line 3 of the authentication file"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
