#include "delay_relay.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>

namespace velunor::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadSize = 64 * 1024;
// Past this much held in one direction the relay stops reading that side, as a full
// link would; far above what a millisecond of loopback traffic holds.
constexpr size_t kQueueLimit = 16 * 1024 * 1024;
constexpr uint64_t kListenerTag = 0;
constexpr uint64_t kStopTag = 2;
constexpr uint64_t kFirstLinkId = 2;  // tags id*2+side stay clear of the two above

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender's EOF
};

// Bytes read from side `from` and still to be written to the other side.
struct Direction {
    std::deque<Chunk> queue;
    size_t queuedBytes = 0;
    size_t writtenOfFront = 0;
    bool readEof = false;  // the sender's EOF is queued; nothing more is read
    bool shutDone = false;  // that EOF reached the other side
    bool waitsForWrite = false;  // a due chunk met a full socket
};

struct Link {
    UniqueFd fd[2];  // 0: the client, 1: the target
    Direction dir[2];  // dir[s]: from fd[s] to fd[1 - s]
    uint32_t interest[2] = {0, 0};
    bool registered[2] = {false, false};
};

struct Due {
    Clock::time_point when;
    uint64_t id;
    int from;
};

class Relay {
public:
    Relay(const UniqueFd& listener, const sockaddr_storage& target, socklen_t targetLength,
          std::chrono::microseconds delay)
        : listener_(listener), target_(target), targetLength_(targetLength), delay_(delay) {}

    RelayResult Run(int stopFd);

private:
    bool Watch(int fd, uint64_t tag, uint32_t events);
    void Accept();
    void OnSocket(uint64_t id, int side, uint32_t events);
    void ReadFrom(uint64_t id, Link& link, int side);
    void Flush(uint64_t id, Link& link, int from);  // may close the link
    void FlushDue();
    // How long the loop may wait for sockets before the next chunk is due; nullptr: no chunk held.
    const timespec* WaitLimit(timespec& out) const;
    void UpdateInterest(uint64_t id, Link& link);
    void CloseIfDone(uint64_t id, Link& link);

    const UniqueFd& listener_;
    sockaddr_storage target_;
    socklen_t targetLength_;
    std::chrono::microseconds delay_;
    UniqueFd epoll_;
    std::unordered_map<uint64_t, std::unique_ptr<Link>> links_;
    std::deque<Due> due_;  // all directions' chunks in arrival order: due times only grow
    uint64_t nextId_ = kFirstLinkId;
    RelayCounts counts_;
    std::string failure_;
};

bool Relay::Watch(int fd, uint64_t tag, uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = tag;
    return epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &ev) == 0;
}

RelayResult Relay::Run(int stopFd) {
    epoll_ = UniqueFd(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll_.Valid()) return {false, std::strerror(errno), counts_};
    if (!Watch(listener_.Get(), kListenerTag, EPOLLIN) || !Watch(stopFd, kStopTag, EPOLLIN))
        return {false, std::strerror(errno), counts_};
    epoll_event events[64];
    for (;;) {
        // The wait's own timeout wakes the loop for the next due chunk: no timer to set
        // and read per chunk, which would double the system calls the relay costs.
        timespec limit{};
        int n = epoll_pwait2(epoll_.Get(), events, 64, WaitLimit(limit), nullptr);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {false, std::strerror(errno), counts_};
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kStopTag) return {true, "", counts_};
            if (tag == kListenerTag) {
                Accept();
            } else {
                OnSocket(tag / 2, static_cast<int>(tag % 2), events[i].events);
            }
            if (!failure_.empty()) return {false, failure_, counts_};
        }
        FlushDue();
    }
}

void Relay::Accept() {
    UniqueFd client(accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!client.Valid()) return;  // the client gave up already, or a transient shortage
    // A blocking connect: on loopback it completes at once or fails at once.
    UniqueFd server(socket(target_.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!server.Valid() || connect(server.Get(), reinterpret_cast<const sockaddr*>(&target_), targetLength_) != 0)
        return;  // the client sees its connection close, as with a host that refuses
    fcntl(server.Get(), F_SETFL, fcntl(server.Get(), F_GETFL) | O_NONBLOCK);
    const int one = 1;
    // Small requests must leave at once: Nagle would add its own wait to the delay.
    setsockopt(client.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const uint64_t id = nextId_++;
    auto link = std::make_unique<Link>();
    link->fd[0] = std::move(client);
    link->fd[1] = std::move(server);
    Link& ref = *link;
    links_.emplace(id, std::move(link));
    ++counts_.connections;
    UpdateInterest(id, ref);
}

void Relay::OnSocket(uint64_t id, int side, uint32_t events) {
    auto it = links_.find(id);
    if (it == links_.end()) return;
    Link& link = *it->second;
    if (events & EPOLLOUT) {
        Flush(id, link, 1 - side);
        if (!links_.count(id)) return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        if (!link.dir[side].readEof) {
            ReadFrom(id, link, side);
        } else if (events & EPOLLERR || !link.dir[1 - side].shutDone) {
            links_.erase(id);  // the peer is gone while bytes for it are still held
            return;
        }
    }
    if (links_.count(id)) UpdateInterest(id, link);
}

void Relay::ReadFrom(uint64_t id, Link& link, int side) {
    char buffer[kReadSize];
    ssize_t n = read(link.fd[side].Get(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n < 0) {
        links_.erase(id);  // a reset: the other side gets its connection closed too
        return;
    }
    Direction& dir = link.dir[side];
    const Clock::time_point due = Clock::now() + delay_;
    dir.queue.push_back(Chunk{due, std::string(buffer, static_cast<size_t>(n))});
    dir.queuedBytes += static_cast<size_t>(n);
    if (n == 0) dir.readEof = true;
    (side == 0 ? counts_.bytesToTarget : counts_.bytesFromTarget) += static_cast<uint64_t>(n);
    due_.push_back(Due{due, id, side});
}

void Relay::Flush(uint64_t id, Link& link, int from) {
    Direction& dir = link.dir[from];
    const int to = 1 - from;
    const Clock::time_point now = Clock::now();
    dir.waitsForWrite = false;
    while (!dir.queue.empty() && dir.queue.front().due <= now) {
        Chunk& chunk = dir.queue.front();
        if (chunk.bytes.empty()) {
            shutdown(link.fd[to].Get(), SHUT_WR);
            dir.shutDone = true;
            dir.queue.pop_front();
            continue;
        }
        const size_t left = chunk.bytes.size() - dir.writtenOfFront;
        ssize_t n = send(link.fd[to].Get(), chunk.bytes.data() + dir.writtenOfFront, left, MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            dir.waitsForWrite = true;
            break;
        }
        if (n < 0) {
            links_.erase(id);
            return;
        }
        dir.writtenOfFront += static_cast<size_t>(n);
        if (dir.writtenOfFront < chunk.bytes.size()) {
            dir.waitsForWrite = true;
            break;
        }
        dir.queuedBytes -= chunk.bytes.size();
        dir.writtenOfFront = 0;
        dir.queue.pop_front();
    }
    CloseIfDone(id, link);
}

void Relay::FlushDue() {
    const Clock::time_point now = Clock::now();
    while (!due_.empty() && due_.front().when <= now) {
        const Due due = due_.front();
        due_.pop_front();
        auto it = links_.find(due.id);
        if (it == links_.end()) continue;
        Link& link = *it->second;
        Flush(due.id, link, due.from);
        if (links_.count(due.id)) UpdateInterest(due.id, link);
    }
}

const timespec* Relay::WaitLimit(timespec& out) const {
    if (due_.empty()) return nullptr;
    const auto left = std::max(Clock::duration::zero(), due_.front().when - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    out.tv_sec = seconds.count();
    out.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count();
    return &out;
}

void Relay::UpdateInterest(uint64_t id, Link& link) {
    for (int side = 0; side < 2; ++side) {
        const Direction& in = link.dir[side];
        const Direction& out = link.dir[1 - side];
        uint32_t wanted = 0;
        if (!in.readEof && in.queuedBytes < kQueueLimit) wanted |= EPOLLIN;
        if (out.waitsForWrite) wanted |= EPOLLOUT;
        // Nothing more to read from or write to this side: drop it, or its hang-up
        // would wake the loop until the other direction ends.
        const bool finished = in.readEof && out.shutDone;
        epoll_event ev{};
        ev.events = wanted;
        ev.data.u64 = id * 2 + static_cast<uint64_t>(side);
        const int fd = link.fd[side].Get();
        if (finished) {
            if (link.registered[side]) epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, fd, nullptr);
            link.registered[side] = false;
        } else if (!link.registered[side]) {
            if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd, &ev) != 0) failure_ = std::strerror(errno);
            link.registered[side] = true;
        } else if (wanted != link.interest[side]) {
            if (epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, fd, &ev) != 0) failure_ = std::strerror(errno);
        }
        link.interest[side] = wanted;
    }
}

void Relay::CloseIfDone(uint64_t id, Link& link) {
    if (link.dir[0].shutDone && link.dir[1].shutDone) links_.erase(id);
}

}  // namespace

RelayResult RunDelayRelay(const UniqueFd& listener, const sockaddr_storage& target, socklen_t targetLength,
                          std::chrono::microseconds delay, int stopFd) {
    return Relay(listener, target, targetLength, delay).Run(stopFd);
}

}  // namespace velunor::bench
