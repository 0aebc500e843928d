#pragma once
// Network connections of their own for one worker thread of a parallel copy. SMB
// calls made on a thread that has them bound go through their own client context,
// so the requests of several workers overlap, and a request that stalls holds up
// only its own worker. Threads with nothing bound share the process's connections.
#include <memory>

namespace velunor::platform {

struct SmbContextSlot;

class WorkerConnections {
public:
    WorkerConnections();
    // Closes its connections; every file and listing opened through them must be
    // closed first.
    ~WorkerConnections();
    WorkerConnections(const WorkerConnections&) = delete;
    WorkerConnections& operator=(const WorkerConnections&) = delete;

    SmbContextSlot& Slot() { return *slot_; }

private:
    std::unique_ptr<SmbContextSlot> slot_;
};

// Binds `connections` (null: the shared ones) to the calling thread for the life
// of the object, then puts back what was bound before.
class BindWorkerConnections {
public:
    explicit BindWorkerConnections(WorkerConnections* connections);
    ~BindWorkerConnections();
    BindWorkerConnections(const BindWorkerConnections&) = delete;
    BindWorkerConnections& operator=(const BindWorkerConnections&) = delete;

private:
    WorkerConnections* previous_;
};

// What the calling thread has bound; null for the shared connections. A thread
// started for a worker's work binds the same.
WorkerConnections* BoundWorkerConnections();

}  // namespace velunor::platform
