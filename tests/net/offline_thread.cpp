#include "offline_thread.h"

#include <sched.h>

#include <thread>

namespace velunor::test {

bool RunOffline(const std::function<void()>& body) {
    bool isolated = false;
    // A network namespace belongs to the thread that unshares it, so the rest of
    // the test program keeps its own network.
    std::thread worker([&] {
        if (unshare(CLONE_NEWNET) != 0) return;
        isolated = true;
        body();
    });
    worker.join();
    return isolated;
}

}  // namespace velunor::test
