#pragma once
// What a pass runs with: how its file workers start (the copies', the hashes',
// the count's and the listings ahead) and the rules that watch their work. Users'
// runs start from UsersRunContext() and the pass puts its job's reconnect limit
// in; a test gives its run another (workers on threads of its own process,
// where its stand-in services live, or a shorter watchdog).
#include <cstdint>

#include "engine/workers/worker_starter.h"
#include "platform/reconnect.h"

namespace velunor {

// A copy or read with no progress for this long counts as stalled.
inline constexpr uint32_t kDefaultCopyWatchdogMs = 60000;

struct RunContext {
    const WorkerStarter* workers = &ProcessWorkers();
    uint32_t copyWatchdogMs = kDefaultCopyWatchdogMs;
    // How long a host's outage is waited for (see reconnect.h).
    uint32_t reconnectLimitMs = platform::kDefaultReconnectLimitMs;
    // Folders are listed ahead of the walk by workers of their own.
    bool listAhead = true;
};

// Worker processes and the default watchdog.
const RunContext& UsersRunContext();

// `context`, or the users' one where none is named.
inline const RunContext& ContextOr(const RunContext* context) { return context ? *context : UsersRunContext(); }

}  // namespace velunor
