#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace velunor::test {

namespace {

const std::string kCliPath = std::string(VELUNOR_BINARY_DIR) + "/velunor-cli";

bool Drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            continue;
        }
        return n == 0;  // true at end of file
    }
}

}  // namespace

CliProcess::CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& wrapper,
                       const std::string& program) {
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return;
    }
    std::vector<std::string> argv = wrapper;
    argv.push_back(program.empty() ? kCliPath : program);
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        ::execvp(cargv[0], cargv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
    ::fcntl(errFd_, F_SETFL, O_NONBLOCK);
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

void CliProcess::Signal(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
}

bool CliProcess::WaitUntilCatching(int signal, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string statusFile = "/proc/" + std::to_string(pid_) + "/status";
    while (pid_ > 0) {
        std::ifstream status(statusFile);
        std::string line;
        while (std::getline(status, line)) {
            // SigCgt: the signals with a handler, as a hexadecimal mask (bit n-1 for signal n).
            if (line.rfind("SigCgt:", 0) != 0) continue;
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            if (caught & (1ull << (signal - 1))) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void CliProcess::Peek(std::string& seen) {
    if (errFd_ >= 0) Drain(errFd_, err_);
    seen = err_;
}

CliResult CliProcess::Wait(int timeoutMs) {
    CliResult result;
    if (pid_ <= 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool outDone = false, errDone = false;
    while (!outDone || !errDone) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid_, SIGKILL);
            break;
        }
        pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 200)));
        if (!outDone) outDone = Drain(outFd_, out_);
        if (!errDone) errDone = Drain(errFd_, err_);
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = out_;
    result.err = err_;
    return result;
}

CliResult RunCli(const std::vector<std::string>& args, int timeoutMs, const std::vector<std::string>& wrapper) {
    CliProcess process(args, wrapper);
    return process.Wait(timeoutMs);
}

CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    CliProcess process(args, {}, program);
    return process.Wait(timeoutMs);
}

std::string WriteAuthFile(const std::string& folder, const std::string& name, const std::string& user,
                          const std::string& password) {
    std::string path = folder + "/" + name;
    std::ofstream out(path);
    out << "username = " << user << "\npassword = " << password << "\n";
    out.close();
    ::chmod(path.c_str(), 0600);
    return path;
}

}  // namespace velunor::test
