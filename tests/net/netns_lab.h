#pragma once
// A small network of its own for discovery tests: threads that each live in a
// fresh network namespace, joined by veth pairs on a bridge. Everything started
// in a namespace (daemons, helper commands) runs inside it, and every address
// used exists only there, so no test traffic reaches a real network.
//
// A namespace is held only by its thread and the processes started from that
// thread, which die with it (PR_SET_PDEATHSIG, the fixture's cleanup watcher);
// the veth pairs and the bridge live inside the namespaces. So nothing is left
// behind on any path, including a test process that is killed.
#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fixture/child_process.h"
#include "fixture/cleanup_guard.h"

namespace velunor::test {

class NamespaceThread {
public:
    // Null (with the reason on stderr) when the namespace cannot be created.
    static std::unique_ptr<NamespaceThread> Create(const std::string& name);
    ~NamespaceThread();  // ends the thread, and with it the namespace
    NamespaceThread(const NamespaceThread&) = delete;
    NamespaceThread& operator=(const NamespaceThread&) = delete;

    // Runs `task` on the namespace's thread and waits for it.
    void Run(const std::function<void()>& task);
    // The thread's id: /proc/<Tid()>/ns/net names the namespace.
    pid_t Tid() const { return tid_; }
    const std::string& Name() const { return name_; }
    // A command run to completion inside the namespace.
    CommandResult Command(const std::vector<std::string>& argv, int timeoutMillis = 30000);

private:
    explicit NamespaceThread(std::string name);
    void Loop();

    std::string name_;
    pid_t tid_ = -1;
    bool ready_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

// A hub namespace with a bridge "br0" at 10.231.0.1/24, and leaf namespaces each
// joined to it by a veth pair, with their own address on that network.
class NetnsLab {
public:
    static std::unique_ptr<NetnsLab> Create();
    ~NetnsLab();

    NamespaceThread& Hub() { return *hub_; }
    // A new namespace joined to the hub's bridge as `address` (e.g. "10.231.0.2").
    // Its interface is "eth0". Null on failure.
    NamespaceThread* AddLeaf(const std::string& address);

    // A fresh folder for state files, removed with the lab.
    const std::string& TempRoot() const { return tempRoot_; }

private:
    NetnsLab() = default;
    std::unique_ptr<NamespaceThread> hub_;
    std::vector<std::unique_ptr<NamespaceThread>> leaves_;
    std::string tempRoot_;
    CleanupGuard guard_;  // removes tempRoot_ if the test process dies first
};

// Whether this process may create network namespaces (it runs as root).
bool CanCreateNamespaces();

}  // namespace velunor::test
