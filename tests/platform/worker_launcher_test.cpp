// Workers forked from the launcher: refused while other threads run, each with
// its own socket and name, a child of the launcher, gone once killed.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/worker_launcher.h"
#include "platform/worker_process.h"

namespace velunor::test {
namespace {

int Threads() {
    int count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') ++count;
        closedir(tasks);
    }
    return count;
}

// A worker that tells who it is and who made it, then waits for its owner to
// close the socket.
int TellAndWait(int socket) {
    std::ifstream commFile("/proc/self/comm");
    std::string comm;
    std::getline(commFile, comm);
    const std::string line =
        std::to_string(getpid()) + " " + std::to_string(getppid()) + " " + comm + "\n";
    if (write(socket, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    char byte;
    while (read(socket, &byte, 1) > 0) {
    }
    return 0;
}

struct Told {
    int pid = -1;
    int parent = -1;
    std::string name;
};

Told ReadTold(int socket) {
    std::string line;
    char c;
    while (read(socket, &c, 1) == 1 && c != '\n') line += c;
    Told told;
    std::istringstream(line) >> told.pid >> told.parent >> told.name;
    return told;
}

bool Gone(int pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

TEST(WorkerLauncherTest, ForksWorkersOnlyFromASingleThreadedStartAndEachEndsWhenKilled) {
    ASSERT_FALSE(platform::HasWorkerLauncher());
    platform::WorkerProcess none;
    EXPECT_FALSE(none.Launch());
    EXPECT_FALSE(none.Running());

    // Another thread could hold a lock the fork would copy held: no launcher.
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool started = false, release = false;
        std::thread other([&] {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started; });
        }
        platform::StartWorkerLauncher(&TellAndWait);
        EXPECT_FALSE(platform::HasWorkerLauncher());
        {
            std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        other.join();
    }

    ASSERT_EQ(Threads(), 1) << "an earlier test left a thread running";
    platform::StartWorkerLauncher(&TellAndWait);
    ASSERT_TRUE(platform::HasWorkerLauncher());

    platform::WorkerProcess first, second;
    ASSERT_TRUE(first.Launch());
    ASSERT_TRUE(second.Launch());
    const Told one = ReadTold(first.Socket());
    const Told two = ReadTold(second.Socket());
    EXPECT_GT(one.pid, 0);
    EXPECT_NE(one.pid, two.pid);
    // Both made by the launcher, which is not this process.
    EXPECT_EQ(one.parent, two.parent);
    EXPECT_NE(one.parent, getpid());
    EXPECT_EQ(one.name, "velunor-file-wo");  // as a worker started from its executable is named

    first.Kill();
    EXPECT_FALSE(first.Running());
    EXPECT_TRUE(Gone(one.pid));
    EXPECT_FALSE(Gone(two.pid));
    // Started again in the same record: a new process.
    ASSERT_TRUE(first.Launch());
    const Told again = ReadTold(first.Socket());
    EXPECT_NE(again.pid, one.pid);
    EXPECT_EQ(again.parent, one.parent);
    second.Kill();
    first.Kill();
    EXPECT_TRUE(Gone(two.pid));
    EXPECT_TRUE(Gone(again.pid));
}

}  // namespace
}  // namespace velunor::test
