#pragma once
// The file worker's side: takes the owner's requests from `fd` (copy, hash,
// list or count, see worker_protocol.h) and runs each with this process's own
// client, one after another, until the owner closes its end. Returns the
// process's exit status.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velunor {

// How the owner reaches a service that runs beside it, where no kill reaches
// and a stop frame is read only at the request's next report of progress.
class WorkerEnding {
public:
    // The request running stops, as at the service's reading of a stop frame.
    void TellStop();
    // The same, and for every request that starts after.
    void End();

private:
    friend class WatchedStop;
    void Watch(std::atomic<int32_t>* stop);
    void Unwatch(std::atomic<int32_t>* stop);
    std::mutex mutex_;
    std::vector<std::atomic<int32_t>*> stops_;
    bool ended_ = false;
};

// In a worker process of its own: each set-up replaces the process's connection
// table, session time-out, dialect permissions, reconnect limit and bandwidth limit.
int ServeFileWork(int fd);
// On a thread of its owner's process, whose connection table, time-out,
// permissions and limits a set-up is made of: they stay untouched (the set-up's
// bandwidth schedule is mapped, and dropped, all the same).
int ServeFileWorkBesideOwner(int fd, WorkerEnding& ending);

}  // namespace velunor
