#pragma once
// The worker process's side: takes the owner's requests from `fd` (copy, hash,
// list or count, see worker_protocol.h) and runs each with this process's own
// client, one after another, until the owner closes its end. Returns the
// process's exit status.
namespace velunor {

int ServeFileWork(int fd);

}  // namespace velunor
