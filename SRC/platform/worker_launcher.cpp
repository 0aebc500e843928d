#include "platform/worker_launcher.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "platform/descriptor_passing.h"

namespace velunor::platform {

namespace {

// How long a request waits for the launcher's answer: a fork takes milliseconds.
constexpr int kAnswerMs = 10000;

std::mutex launcherMutex;
int launcherSocket = -1;  // this side of the launcher's socket; guarded by launcherMutex

int ThreadCount() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// Sends `size` bytes and, when `fd` is not -1, the descriptor with them.
bool SendWithFd(int socket, const void* data, size_t size, int fd) {
    return SendWithDescriptor(socket, data, size, fd, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// What the launcher and every worker set first: they end with the process that
// made them (even one killed outright), and stop requests reach a worker from its
// owner only, never from the terminal (a Ctrl-C to the whole group must let the
// owner end the copy and log it as stopped).
bool Detach(pid_t madeBy, const char* name) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != madeBy) return false;
    prctl(PR_SET_NAME, name);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    return true;
}

[[noreturn]] void RunWorker(int control, int socket, pid_t launcher, WorkerMain serve) {
    close(control);
    // The same name as a worker started from its executable.
    if (!Detach(launcher, "velunor-file-worker")) _exit(0);
    signal(SIGCHLD, SIG_DFL);
    if (socket != 3) {
        if (dup2(socket, 3) < 0) _exit(1);
        close(socket);
    }
    // Not exit(): the static objects and stdio buffers are the owner's, copied.
    _exit(serve(3));
}

[[noreturn]] void RunLauncher(int control, pid_t owner, WorkerMain serve) {
    if (!Detach(owner, "velunor-launcher")) _exit(0);
    // The kernel reaps the workers; their owner waits for them on their pidfds.
    signal(SIGCHLD, SIG_IGN);
    const pid_t self = getpid();
    for (;;) {
        char request = 0;
        int socket = -1;
        if (ReceiveWithDescriptor(control, &request, sizeof request, socket) <= 0) _exit(0);  // the owner is gone
        int32_t pid = -1;
        int pidfd = -1;
        if (socket >= 0) {
            const pid_t child = fork();
            if (child == 0) RunWorker(control, socket, self, serve);
            close(socket);
            if (child > 0) {
                pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
                // Without a pidfd the owner could not tell it ended: it must not run.
                if (pidfd < 0)
                    kill(child, SIGKILL);
                else
                    pid = child;
            }
        }
        const bool answered = SendWithFd(control, &pid, sizeof pid, pidfd);
        if (pidfd >= 0) close(pidfd);
        if (!answered) _exit(0);
    }
}

}  // namespace

void StartWorkerLauncher(WorkerMain serve) {
    std::lock_guard lock(launcherMutex);
    if (launcherSocket >= 0 || ThreadCount() != 1) return;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    const pid_t owner = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        close(pair[0]);
        RunLauncher(pair[1], owner, serve);
    }
    close(pair[1]);
    if (pid < 0) {
        close(pair[0]);
        return;
    }
    launcherSocket = pair[0];
}

bool HasWorkerLauncher() {
    std::lock_guard lock(launcherMutex);
    return launcherSocket >= 0;
}

bool LaunchWorker(int& pid, int& pidfd, int& socket) {
    pid = -1;
    pidfd = -1;
    socket = -1;
    std::lock_guard lock(launcherMutex);
    if (launcherSocket < 0) return false;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    const char request = 1;
    bool answered = SendWithFd(launcherSocket, &request, sizeof request, pair[1]);
    close(pair[1]);
    int32_t launched = -1;
    int received = -1;
    if (answered) {
        pollfd ready{launcherSocket, POLLIN, 0};
        int polled;
        do {
            polled = poll(&ready, 1, kAnswerMs);
        } while (polled < 0 && errno == EINTR);
        answered = polled == 1 &&
                   ReceiveWithDescriptor(launcherSocket, &launched, sizeof launched, received) == sizeof launched;
    }
    if (!answered) {
        // Gone or stuck: an answer that came later would belong to no request.
        close(launcherSocket);
        launcherSocket = -1;
    }
    if (!answered || launched <= 0 || received < 0) {
        close(pair[0]);
        if (received >= 0) close(received);
        return false;
    }
    pid = launched;
    pidfd = received;
    socket = pair[0];
    return true;
}

}  // namespace velunor::platform
