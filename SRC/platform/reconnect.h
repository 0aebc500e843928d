#pragma once
// Waiting for a connection to come back during a run: a request that fails
// because its server cannot be reached or its connection went away (a reset, a
// restarted server) is tried again, with growing pauses, until the connection
// is back or the host's outage has lasted the run's reconnect time. The outage is
// timed per host, from its first failure to its first answer, so a host that
// stays down costs the reconnect time once, not once per file. Only threads that
// a run marks with a ReconnectScope wait; checks before a run report such a
// failure at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/error_codes.h"

namespace velunor::platform {

inline constexpr uint32_t kDefaultReconnectMinutes = 5;
inline constexpr uint32_t kDefaultReconnectLimitMs = kDefaultReconnectMinutes * 60 * 1000;

// Forgets every host's outage (a new run starts with a clean slate).
void ForgetOutages();

// Marks the calling thread as working for a run, for the life of the object:
// its requests wait for their connection to come back, as long as a host's
// outage has not lasted `limitMs` (0: not at all; a run's from its job, a file
// worker's from its set-up). `stop` (may be null) ends a wait at once; `alive`
// (may be empty) is called about once a second while waiting, so a watchdog
// sees that the copy is waiting, not stuck.
class ReconnectScope {
public:
    ReconnectScope(const std::atomic<int32_t>* stop, std::function<void()> alive, uint32_t limitMs);
    ~ReconnectScope();
    ReconnectScope(const ReconnectScope&) = delete;
    ReconnectScope& operator=(const ReconnectScope&) = delete;

private:
    friend ErrorCode WithReconnect(const std::string& host, const std::function<ErrorCode()>& request,
                                   const std::atomic<int32_t>* stop);
    const std::atomic<int32_t>* stop_;
    std::function<void()> alive_;
    uint32_t limitMs_;
    ReconnectScope* outer_;
};

// Runs `request` against `host` until it succeeds, fails for another reason, the
// host's outage outlasts the limit, or a stop comes (`stop`, or the scope's). An
// empty host (a local path) is never waited for.
ErrorCode WithReconnect(const std::string& host, const std::function<ErrorCode()>& request,
                        const std::atomic<int32_t>* stop = nullptr);

}  // namespace velunor::platform
