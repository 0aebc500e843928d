#pragma once
// Worker processes forked from a launcher that the program forks at its very
// start, while it still has one thread, instead of started from their own
// executable: a start then costs a fork, where an exec costs the loader binding
// Samba's 120 shared libraries again (about 60 ms of a core each).
namespace velunor::platform {

// What a forked worker runs, given its socket (descriptor 3); its result is the
// worker's exit code.
using WorkerMain = int (*)(int socket);

// Call first in main(), before any thread starts. Forks the launcher, which ends
// with this program's main thread and forks a worker running `serve` for each
// LaunchWorker. Nothing is forked when the process has more than one thread
// already (a fork would copy locks other threads hold) or the fork fails; workers
// are then started from their executable.
void StartWorkerLauncher(WorkerMain serve);

// True while a launcher started by StartWorkerLauncher can be asked.
bool HasWorkerLauncher();

// Has the launcher fork a worker: its process id, a pidfd for it and this side
// of its socket (close-on-exec). False, with nothing open, when there is no
// launcher or it did not answer; a launcher that failed once is not asked again.
bool LaunchWorker(int& pid, int& pidfd, int& socket);

}  // namespace velunor::platform
