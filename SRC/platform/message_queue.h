#pragma once
// A message target that queues what workers post, for a receiver without a
// window (the command-line front end, tests).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/messages.h"

namespace velunor::platform {

struct PostedMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class MessageQueue : public MessageTarget {
public:
    // `quietMessages` are queued without waking the receiver, which sees them at its
    // next Take: a copy posts one per file, and a wake per file costs more than the
    // file on a fast link.
    explicit MessageQueue(std::vector<uint32_t> quietMessages = {});
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // The oldest message, waiting up to timeoutMs for one; none on time-out.
    std::optional<PostedMessage> Take(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<PostedMessage> messages_;
    const std::vector<uint32_t> quietMessages_;
};

}  // namespace velunor::platform
