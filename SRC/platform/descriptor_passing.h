#pragma once
// Bytes over a Unix socket with a descriptor along: the launcher hands its
// workers' sockets and pidfds over this way, and the owner a worker its
// bandwidth limit's schedule.
#include <sys/types.h>

#include <cstddef>

namespace velunor::platform {

// One sendmsg of `size` bytes (EINTR retried) with `fd` (not -1) along with the
// first of them; `flags` as sendmsg takes them. Returns what sendmsg returns.
ssize_t SendWithDescriptor(int socket, const void* data, size_t size, int fd, int flags);

// One recvmsg of at most `size` bytes (EINTR retried); `fd` is the descriptor that
// came with them, close-on-exec, or -1 when none came. Returns what recvmsg returns.
ssize_t ReceiveWithDescriptor(int socket, void* data, size_t size, int& fd);

}  // namespace velunor::platform
