#pragma once
// Stand-in services for a test's scope, and the context of the runs that use
// them: file workers on threads of this process (thread_workers.h), where the
// stand-ins live, so the runs take the users' path through worker channels.
#include <cstdint>

#include "engine/workers/run_context.h"
#include "fakes/thread_workers.h"
#include "platform/services.h"

namespace velunor {

class StandInRun {
public:
    explicit StandInRun(const platform::ServiceSet& services, uint32_t watchdogMs = kDefaultCopyWatchdogMs)
        : services_(services), context_{.workers = &ThreadWorkers(), .copyWatchdogMs = watchdogMs} {}
    StandInRun(const StandInRun&) = delete;
    StandInRun& operator=(const StandInRun&) = delete;

    const RunContext* Context() const { return &context_; }
    RunContext& Settings() { return context_; }

private:
    platform::ScopedServices services_;
    RunContext context_;
};

}  // namespace velunor
