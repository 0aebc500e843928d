#pragma once
// Runs the real velunor-cli binary with separate stdout and stderr.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velunor::test {

struct CliResult {
    int exitCode = -1;  // -1: killed by a signal or could not start
    std::string out;
    std::string err;
};

class CliProcess {
public:
    // `wrapper`, when given, is a command line that runs velunor-cli: the
    // binary's path and `args` are appended to it (as with "timeout 5").
    // `program`, when given, runs instead of the build's velunor-cli (an installed one).
    explicit CliProcess(const std::vector<std::string>& args, const std::vector<std::string>& wrapper = {},
                        const std::string& program = {});
    ~CliProcess();  // kills and reaps a process still running
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    // Sends a signal (SIGINT is what Ctrl-C sends).
    void Signal(int signal);
    // Waits until the process has a handler of its own for `signal` (its start
    // may take a while on a busy machine, and a signal before that kills it).
    bool WaitUntilCatching(int signal, int timeoutMs = 30000);
    pid_t Pid() const { return pid_; }
    // Waits for the end (killing it after timeoutMs) and collects its output.
    CliResult Wait(int timeoutMs = 120000);
    // Reads what stderr printed so far, without blocking (appended to `seen`).
    void Peek(std::string& seen);

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_, err_;
};

// Runs velunor-cli with `args` to its end.
CliResult RunCli(const std::vector<std::string>& args, int timeoutMs = 120000,
                 const std::vector<std::string>& wrapper = {});

// Runs `program` (another velunor-cli than the build's) with `args` to its end.
CliResult RunProgram(const std::string& program, const std::vector<std::string>& args, int timeoutMs = 120000);

// Writes an auth file in Samba's client format into `folder`; returns its path.
std::string WriteAuthFile(const std::string& folder, const std::string& name, const std::string& user,
                          const std::string& password);

}  // namespace velunor::test
