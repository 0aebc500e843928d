#pragma once
// Waiting for a worker on the user-interface thread: the thread keeps handling its events
// meanwhile, so a worker that needs the user (a prompt shown at its request) can finish.
#include <cstdint>

namespace velunor {

namespace platform {
class Thread;
}

// Returns once `thread` has ended; only for a thread that was started.
void WaitForWorkerHandlingEvents(platform::Thread& thread);

// Handles events for `milliseconds` without blocking the user-interface thread.
void HandleEventsFor(int milliseconds);

}  // namespace velunor
