/*
 * Chooses how a copy worker process is started: the launcher first, and the helper executable only
 * when Launch() fails.
 */
#include "engine/copy_worker_start.h"

#include <unistd.h>

#include <string>

#include "engine/worker_protocol.h"
#include "platform/worker_launcher.h"

namespace velunor {

bool CopyWorkersAvailable() {
    return platform::HasWorkerLauncher() || !platform::HelperExecutable(kCopyWorkerProgram).empty();
}

bool StartCopyWorker(platform::WorkerProcess& process) {
    if (process.Launch()) return true;
    const std::string program = platform::HelperExecutable(kCopyWorkerProgram);
    // The worker gets this process's id as its only argument.
    return !program.empty() && process.Start(program, {std::to_string(getpid())});
}

}  // namespace velunor
