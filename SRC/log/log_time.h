#pragma once
// Times in the log: signed seconds since 1970-01-01 00:00:00 UTC. The writer
// never reads the clock itself; its callers pass the times in.
#include <cstdint>

namespace velunor {

using LogTime = std::int64_t;

// The calendar clock, for callers that log the real time.
LogTime CurrentLogTime();

}  // namespace velunor
