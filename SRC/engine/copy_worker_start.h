#pragma once
// Where a copy worker process comes from: forked from the worker launcher when
// the program started one, else the worker program beside this one.
#include "platform/worker_process.h"

namespace velunor {

// True when copy workers can be started at all.
bool CopyWorkersAvailable();

// Starts a copy worker in `process`; false (nothing running) when none can start.
bool StartCopyWorker(platform::WorkerProcess& process);

}  // namespace velunor
