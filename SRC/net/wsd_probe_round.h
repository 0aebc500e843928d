#pragma once
// One multicast round of WS-Discovery: a Probe on every IPv4 interface (sent
// twice), a Resolve for each answer without an address, and the answers, each
// taken with the address it came from.
#include <chrono>
#include <vector>

#include "net/wsd_endpoint_table.h"

namespace velunor {

// New endpoints are taken during `probeWindow`; Resolves are sent only then.
// Answers to Resolves are awaited until `resolveWindow` after it, or until none
// is outstanding. So the round ends by probeWindow + resolveWindow, whatever arrives.
std::vector<WsdEndpoint> RunWsdProbeRound(std::chrono::milliseconds probeWindow,
                                          std::chrono::milliseconds resolveWindow);

}  // namespace velunor
