#include "fakes/thread_workers.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/service/file_worker_service.h"

namespace velunor {

namespace {

// How long an ended worker's thread is waited for: one in a stand-in's call
// sees its socket shut at its next report of progress.
constexpr auto kEndWait = std::chrono::seconds(1);

thread_local bool onThreadWorker = false;

// Whether the service's thread has ended; shared with it, so a thread left to
// run never reaches into a link that gave up on it.
struct Served {
    WorkerEnding ending;
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
};

class ThreadLink final : public WorkerLink {
public:
    ~ThreadLink() override { End(); }

    bool Start() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
        socket_ = pair[0];
        thread_ = std::thread([served = served_, fd = pair[1]] {
            onThreadWorker = true;
            ServeFileWorkBesideOwner(fd, served->ending);
            close(fd);
            std::lock_guard lock(served->mutex);
            served->ended = true;
            served->changed.notify_all();
        });
        return true;
    }

    int Socket() const override { return socket_; }
    // As its own reading of the stop frame would, which a stand-in stalled in a
    // call without reports of progress would otherwise never come to.
    void TellStop() override { served_->ending.TellStop(); }

    void End() override {
        if (socket_ < 0) return;
        // In place of a kill: the request running stops as at its own stop.
        served_->ending.End();
        ::shutdown(socket_, SHUT_RDWR);
        close(socket_);
        socket_ = -1;
        std::unique_lock lock(served_->mutex);
        const bool ended = served_->changed.wait_for(lock, kEndWait,
                                                     [this] { return served_->ended; });
        lock.unlock();
        if (ended)
            thread_.join();
        else
            thread_.detach();
    }

private:
    std::shared_ptr<Served> served_ = std::make_shared<Served>();
    int socket_ = -1;
    std::thread thread_;
};

class ThreadStarter final : public WorkerStarter {
public:
    bool Available() const override { return true; }
    std::unique_ptr<WorkerLink> Start() const override {
        auto link = std::make_unique<ThreadLink>();
        if (!link->Start()) return nullptr;
        return link;
    }
};

}  // namespace

bool OnThreadWorker() { return onThreadWorker; }

const WorkerStarter& ThreadWorkers() {
    static const ThreadStarter starter;
    return starter;
}

}  // namespace velunor
