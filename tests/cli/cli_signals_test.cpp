// Stop signals while a file is being copied. SIGTERM, however often it comes
// (GNU timeout sends it twice), stops gracefully; a second Ctrl-C stops at once.
// Either way the run ends with exit code 2, a result log with its end lines, a
// summary log, and no temporary file at the destination.
//
// The source server's connection is stopped (SIGSTOP) while the signals arrive,
// so the copy is certainly in the middle of the file when they do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_job_fixture.h"
#include "cli/cli_process.h"
#include "fixture/process_stall.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct SignalCase {
    const char* label;
    std::vector<int> signals;        // sent one after the other to velunor-cli
    std::vector<std::string> wrapper;  // a command that runs velunor-cli and signals it itself
    const char* awaited;             // stderr text to wait for before the server goes on
    bool resumeBeforeExit;           // false: the server stays stopped until velunor-cli has ended
    int gapMs = 0;                   // between the first signal being taken and the next
    bool oneStop = false;            // the signals make one graceful stop, never the hard one
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.label; }

bool HasPartialFile(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == ".partial") return true;
    }
    return false;
}

// A job whose copy is still running when a test looks.
class CliLargeFileTest : public CliCopyTest {
protected:
    // Share "big" with one sparse file of 4 GiB: made at once, yet seconds of copying.
    std::vector<std::string> LargeFileJob() {
        const std::string big = pair_->Source().SharePath("big") + "/large.bin";
        std::ofstream(big, std::ios::binary).put('v');
        fs::resize_file(big, std::uintmax_t(4) << 30);
        ::chmod(big.c_str(), 0666);
        auto args = LocalJob();
        args[3] = "big";
        return args;
    }
};

class CliSignalTest : public CliLargeFileTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(CliSignalTest, StopsWithFinishedLogsAndNoTemporaryFile) {
    const SignalCase& c = GetParam();
    const auto args = LargeFileJob();
    CliProcess cli(args, c.wrapper);

    std::string err;
    for (int i = 0; i < 600 && !HasPartialFile(dest_) && err.find("stopping") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        cli.Peek(err);
    }
    Stall stall(pair_->Source().ConnectionPids());
    const auto started = std::chrono::steady_clock::now();
    auto awaitOnStderr = [&](const std::string& text) {
        for (int i = 0; i < 600 && err.find(text) == std::string::npos; ++i) {
            std::this_thread::sleep_for(50ms);
            cli.Peek(err);
        }
    };
    for (size_t i = 0; i < c.signals.size(); ++i) {
        cli.Signal(c.signals[i]);
        // Two signals sent at once may arrive as one: the next goes after the first was taken.
        if (i == 0) awaitOnStderr("stopping");
        if (i == 0 && c.gapMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
    }
    awaitOnStderr(c.awaited);
    EXPECT_NE(err.find(c.awaited), std::string::npos) << err;
    if (c.oneStop) {
        std::this_thread::sleep_for(300ms);
        cli.Peek(err);
        EXPECT_EQ(err.find("stopping at once"), std::string::npos) << err;
    }
    if (c.resumeBeforeExit) stall.Resume();
    CliResult r = cli.Wait(120000);
    const auto took = std::chrono::steady_clock::now() - started;
    stall.Resume();
    // A stop ends the run within seconds, whatever the server does.
    if (!c.resumeBeforeExit) {
        EXPECT_LT(took, 20s);
    }

    EXPECT_EQ(r.exitCode, 2) << r.err;
    const std::string summaryPath = Trim(r.out);
    ASSERT_NE(summaryPath.find("_summary.log"), std::string::npos) << r.out << r.err;
    const std::string summary = ReadFile(summaryPath);
    EXPECT_EQ(summary.rfind(LoadString(IDS_LABEL_RESULT), 0), 0u) << summary;
    EXPECT_NE(summary.find(LoadString(IDS_RUN_CANCELLED)), std::string::npos) << summary;
    std::string resultPath = summaryPath;
    resultPath.replace(resultPath.find("_summary.log"), std::string::npos, ".log");
    const std::string result = ReadFile(resultPath);
    EXPECT_NE(result.find(LoadString(IDS_LABEL_END)), std::string::npos) << result;
    const std::string lastLine = LoadString(IDS_RUN_CANCELLED) + "\r\n";
    EXPECT_EQ(result.size() >= lastLine.size() ? result.substr(result.size() - lastLine.size()) : result, lastLine)
        << result;
    EXPECT_FALSE(fs::exists(dest_ + "/big/large.bin"));
    // A copy whose server never answers again cannot remove its temporary file
    // before the process ends; the next pass does.
    if (c.resumeBeforeExit) {
        EXPECT_FALSE(HasPartialFile(dest_));
    }
}

// The parent of every process running now (a zombie is not).
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(file, stat)) continue;
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state != "Z") parents[static_cast<pid_t>(std::atoi(entry.path().filename().c_str()))] = parent;
    }
    return parents;
}

// The processes below `root` now.
std::set<pid_t> Descendants(pid_t root) {
    const auto parents = Parents();
    std::set<pid_t> found{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, parent] : parents)
            if (found.count(parent) && found.insert(pid).second) grew = true;
    }
    found.erase(root);
    return found;
}

// Killed outright in the middle of a copy, velunor-cli takes its helper
// processes (the file workers and what starts them) with it.
TEST_F(CliLargeFileTest, KilledOutrightItLeavesNoHelperProcessRunning) {
    const auto args = LargeFileJob();
    CliProcess cli(args);
    for (int i = 0; i < 600 && !HasPartialFile(dest_); ++i) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(HasPartialFile(dest_));
    const std::set<pid_t> helpers = Descendants(cli.Pid());
    EXPECT_FALSE(helpers.empty());
    cli.Signal(SIGKILL);
    cli.Wait(20000);
    std::set<pid_t> left = helpers;
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        const auto running = Parents();
        std::erase_if(left, [&](pid_t pid) { return running.count(pid) == 0; });
    }
    EXPECT_TRUE(left.empty()) << left.size() << " helper process(es) still running";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSignalTest,
    ::testing::Values(
        SignalCase{"TermTwice", {SIGTERM, SIGTERM}, {}, "stopping", true},
        SignalCase{"TermThreeTimes", {SIGTERM, SIGTERM, SIGTERM}, {}, "stopping", true},
        // GNU timeout sends TERM to velunor-cli and then to its whole process group.
        SignalCase{"TimeoutSendsTermTwice", {}, {"timeout", "--preserve-status", "-s", "TERM", "3"}, "stopping",
                   true},
        SignalCase{"CtrlCThenTerm", {SIGINT, SIGTERM}, {}, "stopping", true},
        // The copy thread can still cancel its copy: it does, within the grace time.
        SignalCase{"CtrlCTwice", {SIGINT, SIGINT}, {}, "stopping at once", true, 1200},
        // One Ctrl-C sent twice at once (to the process and to its group) is one request.
        SignalCase{"CtrlCTwiceAtOnce", {SIGINT, SIGINT}, {}, "stopping", true, 0, true},
        SignalCase{"TimeoutSendsIntTwice", {}, {"timeout", "--preserve-status", "-s", "INT", "3"}, "stopping", true,
                   0, true},
        // The copy thread is stuck in a request to a stopped server: the process
        // does not wait for the server, yet ends the logs.
        SignalCase{"CtrlCTwiceWhileTheServerIsStopped", {SIGINT, SIGINT}, {}, "stopping at once", false, 1200},
        // One stop is enough: the copy stuck in a request to the stopped server is
        // abandoned, and the run still ends with its logs.
        SignalCase{"OneTermWhileTheServerIsStopped", {SIGTERM}, {}, "stopping", false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
