// The bench's delay relay must pass every byte in order and carry each half-close
// across, over many connections at once; what the delay costs is measured by
// bench/link, not here.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "../../bench/delay_relay.h"

namespace velunor::bench {
namespace {

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// A listening socket on 127.0.0.1 at a port the system picks, so nothing else is taken.
UniqueFd ListenAnywhere(uint16_t& port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in sa = Loopback(0);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(fd.Get(), 64), 0);
    socklen_t length = sizeof sa;
    getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&sa), &length);
    port = ntohs(sa.sin_port);
    return fd;
}

// A relay that lost an EOF would leave a reader waiting: it fails the test instead.
void GuardReads(int fd) {
    timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

UniqueFd Connect(uint16_t port) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    GuardReads(fd.Get());
    sockaddr_in sa = Loopback(port);
    EXPECT_EQ(connect(fd.Get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    return fd;
}

bool SendAll(int fd, const std::string& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size();) {
        ssize_t n = send(fd, bytes.data() + at, std::min(piece, bytes.size() - at), MSG_NOSIGNAL);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

std::string ReadToEof(int fd) {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
}

std::string Pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    return out;
}

// Runs the relay in front of a server whose connections `serve` handles, one thread each.
class RelayRig {
public:
    RelayRig(std::chrono::microseconds delay, int connections, std::function<void(int)> serve) {
        uint16_t serverPort = 0;
        server_ = ListenAnywhere(serverPort);
        listener_ = ListenAnywhere(port_);
        stop_ = UniqueFd(eventfd(0, EFD_CLOEXEC));
        accepter_ = std::thread([this, connections, serve] {
            std::vector<std::thread> handlers;
            for (int i = 0; i < connections; ++i) {
                int fd = accept4(server_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0) break;
                GuardReads(fd);
                handlers.emplace_back([fd, serve] {
                    UniqueFd owned(fd);
                    serve(fd);
                });
            }
            for (auto& t : handlers) t.join();
        });
        sockaddr_storage target{};
        sockaddr_in sa = Loopback(serverPort);
        std::memcpy(&target, &sa, sizeof sa);
        relay_ = std::thread([this, target, delay] { result_ = RunDelayRelay(listener_, target, sizeof(sockaddr_in), delay, stop_.Get()); });
    }
    ~RelayRig() { Stop(); }

    uint16_t Port() const { return port_; }
    // Waits for the server's handlers (each test makes exactly its connections, and
    // their last bytes may still be held in the relay), then stops the relay.
    RelayResult Stop() {
        if (accepter_.joinable()) accepter_.join();
        if (relay_.joinable()) {
            uint64_t one = 1;
            (void)!write(stop_.Get(), &one, sizeof one);
            relay_.join();
        }
        return result_;
    }

private:
    UniqueFd server_, listener_, stop_;
    uint16_t port_ = 0;
    std::thread accepter_, relay_;
    RelayResult result_;
};

// Sends back what it reads; true when the client's EOF ended it (not an error or the
// read guard).
bool Echo(int fd) {
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        if (!SendAll(fd, std::string(buffer, static_cast<size_t>(n)), static_cast<size_t>(n))) return false;
    shutdown(fd, SHUT_WR);
    return n == 0;
}

struct EchoCase {
    const char* name;
    int connections;
    size_t bytes;
    size_t piece;  // the client's write size: many small chunks or a few large ones
    std::chrono::microseconds delay;
};

// Printed for a case, by ctest's list and a failure alike, instead of its raw bytes.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class DelayRelayEcho : public ::testing::TestWithParam<EchoCase> {};

TEST_P(DelayRelayEcho, EveryConnectionGetsItsBytesBackInOrderThenEof) {
    const EchoCase c = GetParam();
    std::atomic<int> endedOnEof{0};
    RelayRig rig(c.delay, c.connections, [&](int fd) { endedOnEof += Echo(fd) ? 1 : 0; });
    std::vector<std::string> sent(c.connections), received(c.connections);
    std::vector<std::thread> clients;
    for (int i = 0; i < c.connections; ++i) {
        sent[i] = Pattern(c.bytes, static_cast<unsigned>(i + 1));
        clients.emplace_back([&, i] {
            UniqueFd fd = Connect(rig.Port());
            // Reads while writing, so neither side's buffers fill up and stall the echo.
            std::thread reader([&] { received[i] = ReadToEof(fd.Get()); });
            EXPECT_TRUE(SendAll(fd.Get(), sent[i], c.piece));
            shutdown(fd.Get(), SHUT_WR);  // the echo server ends only on this EOF
            reader.join();
        });
    }
    for (auto& t : clients) t.join();
    for (int i = 0; i < c.connections; ++i) EXPECT_TRUE(received[i] == sent[i]) << "connection " << i;
    RelayResult result = rig.Stop();
    EXPECT_EQ(endedOnEof.load(), c.connections);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.counts.connections, static_cast<uint64_t>(c.connections));
    EXPECT_EQ(result.counts.bytesToTarget, c.bytes * static_cast<uint64_t>(c.connections));
    EXPECT_EQ(result.counts.bytesFromTarget, c.bytes * static_cast<uint64_t>(c.connections));
}

INSTANTIATE_TEST_SUITE_P(Cases, DelayRelayEcho,
                         ::testing::Values(EchoCase{"one_large_stream", 1, 8 << 20, 1 << 20, std::chrono::microseconds(0)},
                                           EchoCase{"many_small_writes", 4, 64 << 10, 7, std::chrono::microseconds(100)},
                                           EchoCase{"many_connections", 32, 256 << 10, 1500,
                                                    std::chrono::microseconds(1000)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DelayRelay, ServerThatClosesFirstStillReceivesWhatTheClientSendsAfter) {
    const std::string greeting = Pattern(100000, 7), payload = Pattern(300000, 8);
    std::string serverGot;
    RelayRig rig(std::chrono::microseconds(500), 1, [&](int fd) {
        SendAll(fd, greeting, 4096);
        shutdown(fd, SHUT_WR);
        serverGot = ReadToEof(fd);
    });
    UniqueFd fd = Connect(rig.Port());
    EXPECT_TRUE(ReadToEof(fd.Get()) == greeting);  // the server's EOF arrived after its bytes
    EXPECT_TRUE(SendAll(fd.Get(), payload, 10000));
    shutdown(fd.Get(), SHUT_WR);
    EXPECT_EQ(ReadToEof(fd.Get()), "");
    EXPECT_TRUE(rig.Stop().ok);
    EXPECT_TRUE(serverGot == payload);
}

TEST(DelayRelay, ClientOfATargetThatRefusesSeesItsConnectionClosed) {
    uint16_t deadPort = 0;
    {
        UniqueFd gone = ListenAnywhere(deadPort);  // closed again before the relay connects
    }
    UniqueFd listener;
    uint16_t port = 0;
    listener = ListenAnywhere(port);
    UniqueFd stop(eventfd(0, EFD_CLOEXEC));
    sockaddr_storage target{};
    sockaddr_in sa = Loopback(deadPort);
    std::memcpy(&target, &sa, sizeof sa);
    RelayResult result;
    std::thread relay([&] { result = RunDelayRelay(listener, target, sizeof sa, std::chrono::microseconds(100), stop.Get()); });
    UniqueFd fd = Connect(port);
    char byte;
    EXPECT_LE(read(fd.Get(), &byte, 1), 0);
    uint64_t one = 1;
    (void)!write(stop.Get(), &one, sizeof one);
    relay.join();
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.counts.connections, 0u);
}

}  // namespace
}  // namespace velunor::bench
