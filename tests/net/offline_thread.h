#pragma once
// Runs test code where name lookups cannot leave the machine.
#include <functional>

namespace velunor::test {

// Runs `body` on a thread that first moves into a fresh network namespace of its
// own (only a loopback interface, no route anywhere), so any resolver query the
// body causes fails locally instead of reaching a name server. Returns false,
// without running `body`, when the namespace cannot be created.
bool RunOffline(const std::function<void()>& body);

}  // namespace velunor::test
