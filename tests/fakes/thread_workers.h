#pragma once
// File workers on threads of the test process: the worker service that
// velunor-file-worker runs (file_worker_service.h), over a socket pair, so that
// a run with stand-in services goes the users' way: worker channel, wire
// protocol, worker service. What a thread cannot do as a process does: be
// killed. An ended worker's running request is told to stop instead, as its
// owner's stop would tell it, and its socket is shut, which ends the service; one
// stuck in a call that heeds no stop is waited for a moment, then left to run,
// as the product leaves an abandoned copy thread.
#include "engine/workers/worker_starter.h"

namespace velunor {

const WorkerStarter& ThreadWorkers();

// True on the thread of one of these workers.
bool OnThreadWorker();

}  // namespace velunor
