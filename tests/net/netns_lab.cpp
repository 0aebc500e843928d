/*
 * Builds a private test network out of threads that each unshare their own network namespace. Work
 * reaches a namespace through a one-way hand-over: Run queues a task, Loop executes it on the
 * namespace's thread, and Run returns once the queue is empty again. A single mutex and condition
 * variable per thread carry start-up, tasks and shutdown. The lab keeps one hub thread with a
 * bridge and adds leaves by running ip commands partly in the hub and partly in the new leaf, so
 * the hub must exist before a leaf and outlive its set-up.
 */
#include "net/netns_lab.h"

#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace velunor::test {

namespace {

// Turns an exit code into a bool so that set-up steps can be chained with ||, where the first
// failure stops the rest and is the one printed.
bool Ok(const CommandResult& result, const std::string& what) {
    if (result.exitCode == 0) return true;
    std::cerr << what << " failed: " << result.output << "\n";
    return false;
}

}  // namespace

bool CanCreateNamespaces() { return geteuid() == 0; }

NamespaceThread::NamespaceThread(std::string name) : name_(std::move(name)) {}

std::unique_ptr<NamespaceThread> NamespaceThread::Create(const std::string& name) {
    std::unique_ptr<NamespaceThread> ns(new NamespaceThread(name));
    ns->thread_ = std::thread([raw = ns.get()] { raw->Loop(); });
    std::unique_lock lock(ns->mutex_);
    // Waits until Loop has tried to unshare; tid_ is set under the same lock, so Tid() is valid
    // once this returns.
    ns->changed_.wait(lock, [&] { return ns->ready_ || ns->failed_; });
    if (ns->failed_) {
        lock.unlock();
        std::cerr << "cannot create network namespace " << name << "\n";
        return nullptr;  // the thread has already returned; the destructor joins it
    }
    // The lock has to go before Command, because Run takes the same mutex, which is not recursive,
    // and Loop needs it to fetch the task.
    lock.unlock();
    if (!Ok(ns->Command({"/usr/sbin/ip", "link", "set", "lo", "up"}), name + ": ip link set lo up")) {
        return nullptr;
    }
    return ns;
}

NamespaceThread::~NamespaceThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // A thread whose unshare failed has already left Loop but is still joinable, and destroying an
    // unjoined std::thread would terminate the process.
    if (thread_.joinable()) thread_.join();
}

void NamespaceThread::Loop() {
    // A network namespace belongs to the thread that unshares it; the rest of the
    // test process keeps its own network.
    const bool created = unshare(CLONE_NEWNET) == 0;
    {
        std::lock_guard lock(mutex_);
        tid_ = static_cast<pid_t>(syscall(SYS_gettid));
        (created ? ready_ : failed_) = true;
    }
    changed_.notify_all();
    if (!created) return;
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
            // Only an empty queue ends the loop, so a task queued before stopping_ was set still
            // runs.
            if (tasks_.empty()) return;
            // The moved-from entry stays in the queue while the task runs. Run takes an empty
            // queue as completion, so popping here would let it return too early.
            task = std::move(tasks_.front());
        }
        // Runs without the lock held, so a long command does not block others from taking the
        // mutex.
        task();
        {
            std::lock_guard lock(mutex_);
            tasks_.pop_front();
        }
        changed_.notify_all();
    }
}

// Must not be called from a task on this same thread: it would wait for an entry that is popped
// only after that task returns. Since it blocks, a task may capture the caller's locals by
// reference.
void NamespaceThread::Run(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    if (failed_ || stopping_) return;
    tasks_.push_back(task);
    changed_.notify_all();
    // Tasks run one at a time from a single caller, so an empty queue means ours ran.
    changed_.wait(lock, [&] { return tasks_.empty(); });
}

CommandResult NamespaceThread::Command(const std::vector<std::string>& argv, int timeoutMillis) {
    CommandResult result;
    Run([&] { result = RunCommand(argv, {}, "", timeoutMillis); });
    return result;
}

std::unique_ptr<NetnsLab> NetnsLab::Create() {
    std::unique_ptr<NetnsLab> lab(new NetnsLab());
    const std::string pid = std::to_string(getpid());
    std::string pattern = (std::filesystem::temp_directory_path() / ("velunor-netns-" + pid + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in place, so pattern is the real path only after
    // this call.
    if (!mkdtemp(pattern.data())) return nullptr;
    lab->tempRoot_ = pattern;
    // smbd reads some of its state as the connected (possibly anonymous) user.
    chmod(pattern.c_str(), 0755);
    // A guard that does not start is no reason to give up; the destructor removes the folder as
    // well.
    if (lab->guard_.Start()) lab->guard_.SetFolder(lab->tempRoot_);
    lab->hub_ = NamespaceThread::Create("hub-" + pid);
    if (!lab->hub_) return nullptr;
    NamespaceThread& hub = *lab->hub_;
    const std::string ip = "/usr/sbin/ip";
    if (!Ok(hub.Command({ip, "link", "add", "br0", "type", "bridge"}), "add bridge") ||
        !Ok(hub.Command({ip, "addr", "add", "10.231.0.1/24", "dev", "br0"}), "address bridge") ||
        !Ok(hub.Command({ip, "link", "set", "br0", "up"}), "bridge up")) {
        return nullptr;
    }
    return lab;
}

NamespaceThread* NetnsLab::AddLeaf(const std::string& address) {
    // Counts the leaves already joined, so the first gets vl0 in the hub and the second vl1.
    const std::string index = std::to_string(leaves_.size());
    auto leaf = NamespaceThread::Create("leaf" + index + "-" + std::to_string(getpid()));
    if (!leaf) return nullptr;
    const std::string ip = "/usr/sbin/ip";
    const std::string hubSide = "vl" + index;
    // The pair is made inside the hub, its far end handed straight to the leaf, so
    // no link ever exists in the test process's own namespace.
    if (!Ok(hub_->Command({ip, "link", "add", hubSide, "type", "veth", "peer", "name", "eth0", "netns",
                           std::to_string(leaf->Tid())}),
            "add veth " + hubSide) ||
        !Ok(hub_->Command({ip, "link", "set", hubSide, "master", "br0"}), "enslave " + hubSide) ||
        !Ok(hub_->Command({ip, "link", "set", hubSide, "up"}), hubSide + " up") ||
        !Ok(leaf->Command({ip, "addr", "add", address + "/24", "dev", "eth0"}), "address eth0") ||
        !Ok(leaf->Command({ip, "link", "set", "eth0", "up"}), "eth0 up")) {
        return nullptr;
    }
    // The vector may reallocate as leaves are added, but that moves only the unique_ptrs, so
    // pointers returned earlier stay valid.
    leaves_.push_back(std::move(leaf));
    return leaves_.back().get();
}

// Ends the leaves, then the hub, and only then deletes the folder, so the namespace threads are
// gone before their state files. tempRoot_ is empty if mkdtemp failed.
NetnsLab::~NetnsLab() {
    leaves_.clear();
    hub_.reset();
    if (!tempRoot_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempRoot_, ec);
    }
    // Released last, so the guard still covers the folder while it is being removed.
    guard_.Release();
}

}  // namespace velunor::test
