/*
 * Passes messages from posting threads to a receiver in the order they were queued, with one mutex
 * guarding the deque.
 */
#include "platform/message_queue.h"

#include <algorithm>
#include <chrono>

namespace velunor::platform {

MessageQueue::MessageQueue(std::vector<uint32_t> quietMessages) : quietMessages_(std::move(quietMessages)) {}

void MessageQueue::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
    }
    if (std::find(quietMessages_.begin(), quietMessages_.end(), message) == quietMessages_.end())
        arrived_.notify_one();
}

std::optional<PostedMessage> MessageQueue::Take(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // The condition is tested before waiting and again at time-out, so a message queued without a
    // wake is still returned then.
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !messages_.empty(); }))
        return std::nullopt;
    PostedMessage m = messages_.front();
    messages_.pop_front();
    return m;
}

}  // namespace velunor::platform
