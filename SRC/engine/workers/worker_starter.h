#pragma once
// How a run's file workers come into being. A started worker is one end of a
// socket pair with the worker service (file_worker_service.h) at the other end,
// and a way to end it. Users' runs start velunor-file-worker processes; a run
// may be given another kind (tests run the same service on threads of their
// own process, where their stand-in services live).
#include <memory>

namespace velunor {

// One started worker, ended on every way out: the destructor ends it too.
class WorkerLink {
public:
    virtual ~WorkerLink() = default;
    // This side of the socket pair.
    virtual int Socket() const = 0;
    // Ends the worker without waiting for it to agree (it may be stuck in a
    // call that does not return); the socket is closed.
    virtual void End() = 0;
    // Beside the stop frame just sent: a worker that can be reached sooner than
    // its next report of progress is told here.
    virtual void TellStop() {}
};

class WorkerStarter {
public:
    virtual ~WorkerStarter() = default;
    // True when workers can be started at all.
    virtual bool Available() const = 0;
    // A new worker; null when none can start.
    virtual std::unique_ptr<WorkerLink> Start() const = 0;
};

// Worker processes: forked from the worker launcher when the program started
// one, else the worker program beside this one.
const WorkerStarter& ProcessWorkers();

}  // namespace velunor
