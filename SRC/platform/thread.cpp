#include "platform/thread.h"

#include <system_error>

namespace velunor::platform {

Thread::Thread() = default;

Thread::~Thread() {
    if (thread_.joinable()) thread_.join();
}

bool Thread::Start(std::function<int32_t()> routine) {
    if (thread_.joinable()) return false;
    try {
        thread_ = std::thread([this, routine = std::move(routine)] {
            exitCode_.store(routine());
            ended_.Set();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

}  // namespace velunor::platform
