#include "net/wsd_browser.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "net/http_post.h"
#include "net/wsd_messages.h"

namespace velunor {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMulticastGroup = "239.255.255.250";
constexpr std::uint16_t kDiscoveryPort = 3702;
constexpr std::chrono::milliseconds kProbeRepeatDelay{300};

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
    for (const in_addr& address : interfaces) {
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) continue;
        ::sendto(fd, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&group),
                 sizeof group);
    }
}

// Endpoints in the order they first answered, each with what it told about itself.
class EndpointTable {
public:
    void Merge(const WsdMatch& match) {
        auto [it, added] = index_.try_emplace(match.endpointAddress, endpoints_.size());
        if (added) {
            endpoints_.push_back(match);
            return;
        }
        WsdMatch& known = endpoints_[it->second];
        if (known.xAddrs.empty()) known.xAddrs = match.xAddrs;
        if (known.types.empty()) known.types = match.types;
    }
    std::vector<WsdMatch>& Endpoints() { return endpoints_; }
private:
    std::vector<WsdMatch> endpoints_;
    std::map<std::string, std::size_t> index_;
};

std::vector<WsdMatch> CollectEndpoints(const WsdBrowseTimings& timings) {
    EndpointTable table;
    const std::vector<in_addr> interfaces = MulticastInterfaceAddresses();
    UdpSocket socket;
    if (socket.get() < 0 || interfaces.empty()) return {};
    const unsigned char ttl = 1;
    ::setsockopt(socket.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return {};

    const std::string probeId = NewWsdMessageId();
    const std::string probe = BuildWsdProbe(probeId);
    std::map<std::string, std::string> resolveIds;  // message id -> endpoint address
    SendToAllInterfaces(socket.get(), interfaces, probe);
    const auto start = Clock::now();
    bool repeated = false;
    auto deadline = start + timings.probeWindow;

    std::string datagram(65536, '\0');
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) break;
        // UDP may lose the first Probe; a second one with the same id is answered once more
        // at most, and duplicate answers merge by endpoint.
        if (!repeated && now >= start + kProbeRepeatDelay) {
            SendToAllInterfaces(socket.get(), interfaces, probe);
            repeated = true;
        }
        const auto wakeAt = repeated ? deadline : std::min(deadline, start + kProbeRepeatDelay);
        const int waitMs = static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count()));
        pollfd p{socket.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::recv(socket.get(), datagram.data(), datagram.size(), 0);
        if (n <= 0) continue;
        const std::string_view received(datagram.data(), static_cast<std::size_t>(n));
        std::vector<WsdMatch> matches = ParseWsdProbeMatches(received, probeId);
        for (const auto& [resolveId, endpoint] : resolveIds) {
            if (!matches.empty()) break;
            matches = ParseWsdResolveMatches(received, resolveId);
        }
        for (const WsdMatch& match : matches) {
            table.Merge(match);
            const bool asked = std::any_of(resolveIds.begin(), resolveIds.end(),
                                           [&](const auto& entry) { return entry.second == match.endpointAddress; });
            if (match.xAddrs.empty() && !asked) {
                const std::string resolveId = NewWsdMessageId();
                resolveIds.emplace(resolveId, match.endpointAddress);
                SendToAllInterfaces(socket.get(), interfaces, BuildWsdResolve(resolveId, match.endpointAddress));
                deadline = std::max(deadline, Clock::now() + timings.resolveWindow);
            }
        }
    }
    return std::move(table.Endpoints());
}

bool AskComputer(const WsdMatch& endpoint, std::chrono::milliseconds timeout, WsdComputer& computer) {
    for (const std::string& address : endpoint.xAddrs) {
        HttpUrl url;
        if (!ParseHttpUrl(address, url)) continue;
        std::string metadata;
        const std::string request = BuildWsdMetadataGet(NewWsdMessageId(), endpoint.endpointAddress);
        if (HttpPost(address, "application/soap+xml", request, timeout, metadata) &&
            ParseWsdComputer(metadata, computer)) {
            return true;
        }
    }
    return false;
}

}  // namespace

WsdBrowser::WsdBrowser(WsdBrowseTimings timings) : timings_(timings) {}

std::vector<std::string> WsdBrowser::EnumerateContainers() {
    hosts_.clear();
    std::vector<std::string> containers;
    for (const WsdMatch& endpoint : CollectEndpoints(timings_)) {
        if (!WsdMatchMayBeComputer(endpoint)) continue;
        WsdComputer computer;
        if (!AskComputer(endpoint, timings_.metadataTimeout, computer)) continue;
        hosts_.emplace_back(computer.container, computer.name);
        if (std::find(containers.begin(), containers.end(), computer.container) == containers.end()) {
            containers.push_back(computer.container);
        }
    }
    return containers;
}

void WsdBrowser::EnumerateHosts(const std::string& container,
                                const std::function<void(const std::string&)>& onHost) {
    for (const auto& [hostContainer, host] : hosts_) {
        if (hostContainer == container) onHost(host);
    }
}

}  // namespace velunor
