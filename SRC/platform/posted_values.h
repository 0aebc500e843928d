#pragma once
// Values that ride along with window messages: a worker queues a value and posts its
// message in one step; the receiver takes one value for each such message it reads.
// Queue and messages keep one order, so every message takes the value posted with it,
// whichever worker posted it, and nothing is looked up by index in a shared list.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/messages.h"

namespace velunor::platform {

template <class T>
class PostedValues {
public:
    // Safe from any thread. Two workers posting through one queue cannot swap the order
    // of their values against that of their messages. The receiver may take the value
    // from inside `post` (a receiver without a window handles the message at once).
    void Post(MessageTarget& window, uint32_t message, uintptr_t wParam, intptr_t lParam, T value) {
        std::lock_guard order(postMutex_);
        {
            std::lock_guard lock(valuesMutex_);
            values_.push_back(std::move(value));
        }
        window.post(message, wParam, lParam);
    }

    // The oldest value not yet taken; none when every posted value has been taken.
    std::optional<T> Take() {
        std::lock_guard lock(valuesMutex_);
        if (values_.empty()) return std::nullopt;
        std::optional<T> oldest(std::move(values_.front()));
        values_.pop_front();
        return oldest;
    }

private:
    std::mutex postMutex_;
    std::mutex valuesMutex_;
    std::deque<T> values_;
};

}  // namespace velunor::platform
