#pragma once
// Holds processes (a server's connection processes, say) stopped for a while: what a
// server that stops answering looks like to the client, on demand.
#include <signal.h>
#include <sys/types.h>

#include <utility>
#include <vector>

namespace velunor::test {

// Holds the given processes stopped until Resume() or the end of the scope.
class Stall {
public:
    explicit Stall(std::vector<pid_t> pids) : pids_(std::move(pids)) {
        for (pid_t pid : pids_) ::kill(pid, SIGSTOP);
    }
    ~Stall() { Resume(); }
    Stall(const Stall&) = delete;
    Stall& operator=(const Stall&) = delete;
    void Resume() {
        for (pid_t pid : pids_) ::kill(pid, SIGCONT);
        pids_.clear();
    }

private:
    std::vector<pid_t> pids_;
};

}  // namespace velunor::test
