#include "platform/worker_process.h"

#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/worker_launcher.h"

extern char** environ;

namespace velunor::platform {

WorkerProcess::~WorkerProcess() { Kill(); }

bool WorkerProcess::Start(const std::string& executable, const std::vector<std::string>& arguments) {
    Kill();
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto descriptor 3 clears close-on-exec there, and only there.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The helper must not inherit a blocked signal mask from a thread that waits
    // for signals with sigwait; its own handlers are set up by itself.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (rc != 0) {
        close(pair[0]);
        return false;
    }
    pid_ = pid;
    socket_ = pair[0];
    return true;
}

bool WorkerProcess::Launch() {
    Kill();
    return LaunchWorker(pid_, pidfd_, socket_);
}

void WorkerProcess::Kill() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    if (pidfd_ >= 0) {
        // The launcher reaps it; its pidfd turns readable once it has ended.
        syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        pollfd ended{pidfd_, POLLIN, 0};
        while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
        }
        close(pidfd_);
        pidfd_ = -1;
    } else if (pid_ > 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

std::string HelperExecutable(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<size_t>(n));
        dir.resize(dir.rfind('/') + 1);
        if (access((dir + name).c_str(), X_OK) == 0) return dir + name;
#ifdef VELUNOR_INSTALLED_HELPER_DIR
        // Installed: the programs in <prefix>/bin, their helpers in <prefix>/lib/velunor.
        const std::string installed = dir + VELUNOR_INSTALLED_HELPER_DIR + "/" + name;
        if (access(installed.c_str(), X_OK) == 0) return installed;
#endif
    }
#ifdef VELUNOR_HELPER_DIR
    const std::string built = std::string(VELUNOR_HELPER_DIR) + "/" + name;
    if (access(built.c_str(), X_OK) == 0) return built;
#endif
    return {};
}

}  // namespace velunor::platform
