// Whatever way the owner of the servers ends, no server process and no
// temporary folder stays behind.
#include <gtest/gtest.h>

#include <ostream>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <thread>

#include "fixture/samba_fixture.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

// Live processes whose command line mentions `text` (a zombie has none).
std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    DIR* dir = opendir("/proc");
    if (!dir) return found;
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
        std::string cmdline;
        int fd = open((std::string("/proc/") + entry->d_name + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) cmdline.append(buffer, static_cast<size_t>(n));
        close(fd);
        if (cmdline.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(pid));
    }
    closedir(dir);
    return found;
}

bool LeftNothingBehind(const std::string& root) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ProcessesMentioning(root).empty() || fs::exists(root)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(SambaCleanupTest, DestroyingThePairStopsServersAndRemovesTheFolder) {
    auto pair = SambaPair::Start();
    ASSERT_TRUE(pair);
    std::string root = pair->TempRoot();
    std::vector<pid_t> pids{pair->Source().Pid(), pair->Dest().Pid()};
    ASSERT_FALSE(ProcessesMentioning(root).empty());
    pair.reset();
    EXPECT_TRUE(ProcessesMentioning(root).empty());
    EXPECT_FALSE(fs::exists(root));
    for (pid_t pid : pids) EXPECT_NE(kill(pid, 0), 0) << pid;  // reaped, so gone
}

enum class Ending { Returns, Aborts, Sigkill, Sigint, Sigterm };

struct EndingCase {
    const char* label;
    Ending ending;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.label; }

class SambaOwnerEndingTest : public ::testing::TestWithParam<EndingCase> {};

// A child process owns the servers and ends in the given way; the parent only watches.
TEST_P(SambaOwnerEndingTest, LeavesNoProcessAndNoFolder) {
    int report[2], go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        close(go[1]);
        {
            auto pair = SambaPair::Start();
            if (!pair) _exit(3);
            std::string line = pair->TempRoot() + "\n";
            (void)!write(report[1], line.data(), line.size());
            // Ends only once the parent has seen the servers running (or has gone).
            char goAhead;
            (void)!read(go[0], &goAhead, 1);
            if (GetParam().ending == Ending::Aborts) abort();  // as a crashing test does
            if (GetParam().ending != Ending::Returns) pause();
        }
        _exit(0);
    }
    close(report[1]);
    close(go[0]);
    std::string root;
    char c;
    while (read(report[0], &c, 1) == 1 && c != '\n') root += c;
    close(report[0]);
    // The servers run at least until the child is told to end.
    const bool running = !root.empty() && !ProcessesMentioning(root).empty();
    (void)!write(go[1], "x", 1);
    close(go[1]);
    ASSERT_FALSE(root.empty()) << "the child could not start the servers";
    ASSERT_TRUE(running);

    switch (GetParam().ending) {
        case Ending::Sigkill: kill(child, SIGKILL); break;
        case Ending::Sigint: kill(child, SIGINT); break;
        case Ending::Sigterm: kill(child, SIGTERM); break;
        default: break;
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (GetParam().ending == Ending::Returns) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(LeftNothingBehind(root)) << root;
}

const EndingCase kEndings[] = {
    {"Returns", Ending::Returns}, {"Aborts", Ending::Aborts}, {"Sigkill", Ending::Sigkill},
    {"Sigint", Ending::Sigint},   {"Sigterm", Ending::Sigterm},
};

INSTANTIATE_TEST_SUITE_P(Endings, SambaOwnerEndingTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
