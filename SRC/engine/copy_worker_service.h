#pragma once
// The copy worker process's side: takes the owner's frames from `fd` and runs
// each file's copy with this process's own client, one after another, until the
// owner closes its end. Returns the process's exit status.
namespace velunor {

int ServeCopies(int fd);

}  // namespace velunor
