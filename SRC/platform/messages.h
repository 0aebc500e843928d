#pragma once
// How workers report to a window: one posting call that never waits for the receiver.
#include <cstdint>

namespace velunor::platform {

inline constexpr uint32_t WM_HOST_DISCOVERY_DONE = 0x8001;
inline constexpr uint32_t WM_HOST_FOUND = 0x8002;
inline constexpr uint32_t WM_SHARE_LIST_DONE = 0x8003;
inline constexpr uint32_t WM_CHECK_SHARE_BEGIN = 0x8004;
inline constexpr uint32_t WM_CHECK_NEED_CREDENTIALS = 0x8005;
inline constexpr uint32_t WM_CHECK_DONE = 0x8006;
inline constexpr uint32_t WM_CHECK_CANCELLED = 0x8007;
inline constexpr uint32_t WM_COPY_FILE_DONE = 0x8008;
inline constexpr uint32_t WM_COPY_SHARE_BEGIN = 0x8009;
inline constexpr uint32_t WM_COPY_FINISHED = 0x800A;
inline constexpr uint32_t WM_SCHEDULE_REACHED = 0x800D;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Queues the message for the receiver's thread and returns at once; safe from any thread.
    virtual void post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace velunor::platform
