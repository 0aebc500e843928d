#pragma once
// A TCP relay that holds every chunk it reads for a fixed time before passing it on,
// in each direction of each connection, as a link with that one-way latency would.
// Order is kept (one queue per direction, due times only grow); an EOF travels behind
// the data as a delayed half-close.
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "unique_fd.h"

namespace velunor::bench {

struct RelayCounts {
    uint64_t connections = 0;
    uint64_t bytesToTarget = 0;
    uint64_t bytesFromTarget = 0;
};

struct RelayResult {
    bool ok = false;
    std::string error;
    RelayCounts counts;
};

// Accepts on listener (a bound, listening socket) and connects each client to target;
// returns when stopFd becomes readable (e.g. a signalfd), or on a failure of its own.
RelayResult RunDelayRelay(const UniqueFd& listener, const sockaddr_storage& target, socklen_t targetLength,
                          std::chrono::microseconds delay, int stopFd);

}  // namespace velunor::bench
