#pragma once
// One end of the socket pair between the program and a worker process: frames
// of a 32-bit length (little endian), a type byte and the payload. A frame may
// bring a descriptor along (the bandwidth limit's schedule with a set-up).
#include <cstdint>
#include <deque>
#include <string>

#include "engine/workers/wire_codec.h"

namespace velunor {

enum class FrameType : uint8_t {
    Setup = 1,
    Copy = 2,
    Cancel = 3,
    Hash = 4,
    Count = 6,
    List = 7,
    Progress = 10,
    Done = 11,
    HashDone = 12,
    Counted = 14,
    Listed = 15,
};

// One end, with what has arrived but not yet been taken.
class FrameChannel {
public:
    explicit FrameChannel(int fd) : fd_(fd) {}
    // Closes the descriptors that came and were not taken.
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;
    enum class Received { Frame, TimedOut, Closed };
    // Waits up to `timeoutMs` (0: only looks; negative: as long as it takes) for
    // a whole frame. Closed also for a frame whose length is out of bounds.
    Received Receive(int timeoutMs, FrameType& type, std::string& payload);
    // False when the other end is gone or does not take the frame within a second.
    // A `descriptor` (not -1) goes along with the frame's first bytes.
    bool Send(FrameType type, const std::string& payload, int descriptor = -1);
    // A message of worker_protocol.h, as the frame of its type.
    template <class Message>
    bool Send(const Message& message) {
        return Send(Message::kFrame, wire::Encode(message));
    }
    // The oldest descriptor that came with a frame and was not yet taken (the
    // caller's to close from now on); -1 when none.
    int TakeDescriptor();

private:
    int fd_;
    std::string inbox_;
    std::deque<int> descriptors_;
};

}  // namespace velunor
