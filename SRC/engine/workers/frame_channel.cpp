/*
 * Carries typed frames over a stream socket whose reads and writes need not match frame
 * boundaries. Receive collects bytes in inbox_ until a frame is whole and queues descriptors that
 * arrive on the way, Send pushes out a complete frame with bounded waits, and TakeDescriptor
 * passes the queued descriptors on. What is still queued at destruction is closed.
 */
#include "engine/workers/frame_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/descriptor_passing.h"

namespace velunor {

namespace {

// Far above any request (paths and the connection table), far below harm.
constexpr uint32_t kMaxFrame = 4 * 1024 * 1024;
constexpr int kSendTimeoutMs = 1000;

}  // namespace

FrameChannel::~FrameChannel() {
    for (int descriptor : descriptors_) close(descriptor);
}

int FrameChannel::TakeDescriptor() {
    if (descriptors_.empty()) return -1;
    const int descriptor = descriptors_.front();
    descriptors_.pop_front();
    return descriptor;
}

FrameChannel::Received FrameChannel::Receive(int timeoutMs, FrameType& type, std::string& payload) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers all rounds of the loop, so a peer that sends a byte now and then cannot
    // prolong the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (inbox_.size() >= 4) {
            uint32_t length = 0;
            for (int i = 0; i < 4; ++i) length |= static_cast<uint32_t>(static_cast<uint8_t>(inbox_[i])) << (8 * i);
            if (length == 0 || length > kMaxFrame) return Received::Closed;
            if (inbox_.size() >= 4 + static_cast<size_t>(length)) {
                type = static_cast<FrameType>(static_cast<uint8_t>(inbox_[4]));
                payload.assign(inbox_, 5, length - 1);
                inbox_.erase(0, 4 + static_cast<size_t>(length));
                return Received::Frame;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        const int ready = poll(&p, 1, timeoutMs < 0 ? -1 : left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Received::Closed;
        if (ready == 0) return Received::TimedOut;
        char buffer[64 * 1024];
        int descriptor = -1;
        const ssize_t n = platform::ReceiveWithDescriptor(fd_, buffer, sizeof buffer, descriptor);
        // Queued before n is looked at, so the descriptor has an owner even if this read ends the
        // loop.
        if (descriptor >= 0) descriptors_.push_back(descriptor);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the other end has closed its side; a partial frame left in inbox_ is not
        // delivered.
        if (n <= 0) return Received::Closed;
        inbox_.append(buffer, static_cast<size_t>(n));
    }
}

// A false result can come after part of the frame has gone out, and the receiver would take the
// next frame's bytes for the rest of this one.
bool FrameChannel::Send(FrameType type, const std::string& payload, int descriptor) {
    wire::Writer w;
    // The casts fix the field widths: Receive expects four bytes of length, then one of type.
    w(static_cast<uint32_t>(payload.size() + 1));
    w(static_cast<uint8_t>(type));
    std::string frame = w.Take() + payload;
    // Sent at once when the socket has room, as it nearly always has; waited for otherwise.
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = platform::SendWithDescriptor(fd_, frame.data() + sent, frame.size() - sent,
                                                       sent == 0 ? descriptor : -1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // A full socket buffer and a signal are the only errors worth another try; others end the
        // send.
        if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (errno == EINTR) continue;
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, kSendTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
    }
    return true;
}

}  // namespace velunor
