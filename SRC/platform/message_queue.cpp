#include "platform/message_queue.h"

#include <chrono>

namespace velunor::platform {

void MessageQueue::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
    }
    arrived_.notify_one();
}

std::optional<PostedMessage> MessageQueue::Take(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !messages_.empty(); }))
        return std::nullopt;
    PostedMessage m = messages_.front();
    messages_.pop_front();
    return m;
}

}  // namespace velunor::platform
