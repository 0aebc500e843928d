/*
 * Runs one discovery round on a single UDP socket and a single thread. The Probe goes out on each
 * interface, then one loop waits for datagrams, drops those that answer none of our messages, and
 * feeds the rest to the endpoint table. The table names the endpoints to resolve, whose Resolves
 * leave through the same socket, so their answers come back into the same loop. Every wait is
 * bounded by deadlines set before the loop.
 */
#include "net/wsd_probe_round.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>

#include "net/wsd_browser.h"
#include "net/wsd_messages.h"

namespace velunor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMulticastGroup = "239.255.255.250";
constexpr std::uint16_t kDiscoveryPort = 3702;
constexpr std::chrono::milliseconds kProbeRepeatDelay{300};

// Owns the descriptor, so each early return closes it. Copying is deleted because two owners would
// close the same descriptor twice. A failed socket call leaves it negative, which the user must
// check.
class UdpSocket {
public:
    UdpSocket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~UdpSocket() { if (fd_ >= 0) ::close(fd_); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int get() const { return fd_; }
private:
    int fd_;
};

// The IPv4 addresses of the interfaces that are up and can multicast; loopback
// is left out, since SMB hosts are not browsed there.
std::vector<in_addr> MulticastInterfaceAddresses() {
    std::vector<in_addr> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface may have no address at all, and the list has one entry per address, so the
        // family is checked before the cast.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = it->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_MULTICAST) || (flags & IFF_LOOPBACK)) continue;
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr);
    }
    ::freeifaddrs(list);
    return addresses;
}

void SendToAllInterfaces(int fd, const std::vector<in_addr>& interfaces, const std::string& message) {
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(kDiscoveryPort);
    ::inet_pton(AF_INET, kMulticastGroup, &group.sin_addr);
    // Without choosing the interface each time, the system would send every copy through the one
    // its routing picks. An interface that fails is passed over and the others still get the
    // message.
    for (const in_addr& address : interfaces) {
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) continue;
        ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                 sizeof group);
    }
}

// Never negative, since poll takes a negative timeout as endless. Rounding down may wake the loop
// a little early, and it then checks the clock again.
int MillisUntil(Clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

}  // namespace

std::vector<WsdEndpoint> RunWsdProbeRound(std::chrono::milliseconds probeWindow,
                                          std::chrono::milliseconds resolveWindow) {
    WsdEndpointTable table(kMaxWsdEndpoints, kMaxWsdEndpointsPerSender, kMaxWsdXAddrs);
    const std::vector<in_addr> interfaces = MulticastInterfaceAddresses();
    UdpSocket socket;
    if (socket.get() < 0 || interfaces.empty()) return {};
    // Multicast with a TTL of 1 is not forwarded by routers and stays on the local network.
    const unsigned char ttl = 1;
    ::setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    // Port 0 lets the system pick a free one. Answers come back by unicast to that port, so the
    // multicast group need not be joined.
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return {};

    const std::string probeId = NewWsdMessageId();
    const std::string probe = BuildWsdProbe(probeId);
    std::set<std::string> resolveIds;  // the MessageIDs of our Resolves
    SendToAllInterfaces(socket.get(), interfaces, probe);
    const auto start = Clock::now();
    // Both ends are fixed here; nothing that arrives moves them.
    const auto probeEnd = start + probeWindow;
    const auto roundEnd = probeEnd + resolveWindow;
    bool repeated = false;

    // Larger than any UDP payload over IPv4, so no answer is cut short.
    std::string datagram(65536, '\0');
    for (;;) {
        const auto now = Clock::now();
        // After the probe window, only outstanding Resolves keep the round going.
        if (now >= roundEnd || (now >= probeEnd && !table.AwaitingResolves())) break;
        // UDP may lose the first Probe; a second one with the same id is answered once more
        // at most, and duplicate answers merge by endpoint.
        if (!repeated && now >= start + kProbeRepeatDelay) {
            SendToAllInterfaces(socket.get(), interfaces, probe);
            repeated = true;
        }
        // Sleeps until the next event that needs no datagram. With windows of 2500 and 1500 ms it
        // wakes at 300 for the repeat, then at 2500, then at 4000.
        const auto wakeAt = std::min(now < probeEnd ? probeEnd : roundEnd,
                                     repeated ? roundEnd : start + kProbeRepeatDelay);
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, MillisUntil(wakeAt));
        // A signal only interrupts the wait; other errors end the round with what was found so
        // far.
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(socket.get(), datagram.data(), datagram.size(), 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n <= 0 || fromLength != sizeof from || from.sin_family != AF_INET) continue;
        char sender[INET_ADDRSTRLEN] = {};
        if (!::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender)) continue;
        WsdAnswer answer;
        if (!ParseWsdAnswer(std::string_view(datagram.data(), static_cast<std::size_t>(n)), answer)) continue;
        // The group is shared, so answers are matched by MessageID: a Resolve answer to any
        // Resolve sent, a Probe answer to the one Probe id.
        const bool ours = answer.resolve ? resolveIds.count(answer.relatesTo) > 0 : answer.relatesTo == probeId;
        if (!ours) continue;
        // The clock is read again because poll may have slept past the end of the window since
        // `now` was taken.
        const bool inProbeWindow = Clock::now() < probeEnd;
        for (const std::string& endpoint : table.Take(answer.matches, sender, inProbeWindow)) {
            if (!inProbeWindow) continue;  // the table counts it as asked; nobody will be
            const std::string resolveId = NewWsdMessageId();
            // Recorded before sending, so the id is known when its answer is read.
            resolveIds.insert(resolveId);
            SendToAllInterfaces(socket.get(), interfaces, BuildWsdResolve(resolveId, endpoint));
        }
    }
    return table.Endpoints();
}

}  // namespace velunor
