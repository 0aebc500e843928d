#pragma once
// A helper process of this program, forked from the worker launcher (see
// worker_launcher.h) or started from its own executable beside this one, talking
// over a private socket pair (its descriptor 3). It ends with its owner: the
// destructor kills it and waits for its end, and the helper itself asks the
// kernel to kill it when the launcher, or the thread that started it, ends.
#include <sys/types.h>

#include <string>
#include <vector>

namespace velunor::platform {

class WorkerProcess {
public:
    WorkerProcess() = default;
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // Starts `executable` with `arguments`; false (and nothing running) when it
    // cannot be started.
    bool Start(const std::string& executable, const std::vector<std::string>& arguments);
    // Has the worker launcher fork one; false (and nothing running) when there is
    // no launcher or it could not.
    bool Launch();
    bool Running() const { return pid_ > 0; }
    // This side of the socket pair; -1 when not running.
    int Socket() const { return socket_; }
    // Kills the process (it may be stuck in a call that never returns) and reaps it.
    void Kill();

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;  // for a launched worker, which is not this process's child
    int socket_ = -1;
};

// The path of a helper executable named `name`: beside this program's own
// executable, else where an installation puts it relative to the program's folder
// (../lib/velunor), else in the build folder it was built in (unless built for a
// package); empty when none holds it.
std::string HelperExecutable(const std::string& name);

}  // namespace velunor::platform
