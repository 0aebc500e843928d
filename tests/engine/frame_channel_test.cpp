// What arrives on a worker's socket: a whole frame is taken as sent; a length
// out of bounds, or a frame cut short by the other end's going, ends the talk
// rather than being read.
#include "engine/workers/frame_channel.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace velunor {
namespace {

std::string Length(uint32_t v) {
    wire::Writer w;
    w(v);
    return w.Take();
}

TEST(FrameChannel, AFrameIsTakenWholeOrTheTalkEnds) {
    const struct {
        const char* name;
        std::string bytes;
        bool senderGone;  // else it stays, sending nothing more
        FrameChannel::Received received;
    } cases[] = {
        {"a whole frame", Length(4) + "\x0f" + "abc", false, FrameChannel::Received::Frame},
        {"a frame of length 0", Length(0) + "\x0f", false, FrameChannel::Received::Closed},
        {"a frame longer than any message", Length(64u << 20) + "\x0f" + "abc", false,
         FrameChannel::Received::Closed},
        {"a frame cut short by the sender's end", Length(100) + "\x0f" + "abc", true, FrameChannel::Received::Closed},
        {"a frame not yet whole", Length(100) + "\x0f" + "abc", false, FrameChannel::Received::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(write(pair[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        if (c.senderGone) close(pair[1]);
        FrameChannel channel(pair[0]);
        FrameType type{};
        std::string payload;
        const int waitMs = c.received == FrameChannel::Received::TimedOut ? 0 : 5000;
        EXPECT_EQ(channel.Receive(waitMs, type, payload), c.received);
        if (c.received == FrameChannel::Received::Frame) {
            EXPECT_EQ(type, FrameType::Listed);
            EXPECT_EQ(payload, "abc");
        }
        close(pair[0]);
        if (!c.senderGone) close(pair[1]);
    }
}

}  // namespace
}  // namespace velunor
