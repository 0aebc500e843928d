#include "net/host_names.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace velunor {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// The numeric text of one resolver answer; an IPv4-mapped IPv6 address becomes
// its IPv4 address, so both spellings of one address compare equal.
std::string AddressText(const addrinfo& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    if (entry.ai_family == AF_INET && entry.ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry.ai_addr);
        if (!inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text)) return {};
        return text;
    }
    if (entry.ai_family == AF_INET6 && entry.ai_addrlen >= sizeof(sockaddr_in6)) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry.ai_addr);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            in_addr v4{};
            std::memcpy(&v4, v6->sin6_addr.s6_addr + 12, sizeof v4);
            if (!inet_ntop(AF_INET, &v4, text, sizeof text)) return {};
            return text;
        }
        if (!inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text)) return {};
        std::string address = text;
        // Link-local addresses are one address per interface.
        if (v6->sin6_scope_id != 0) address += "%" + std::to_string(v6->sin6_scope_id);
        return address;
    }
    return {};
}

}  // namespace

std::string GetNumericAddress(const std::string& host) {
    // The resolver reads a C string: a text holding NUL would be asked about
    // another host than the one given.
    if (host.empty() || host.find('\0') != std::string::npos) return {};

    addrinfo hints{};
    hints.ai_flags = 0;
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    // glibc refuses a stream query whose protocol is not TCP; 0 lets the socket type decide.
    hints.ai_protocol = 0;

    addrinfo* raw = nullptr;
    const int rc = getaddrinfo(host.c_str(), "445", &hints, &raw);
    AddrInfoList list(raw);
    if (rc != 0 || !list || !list->ai_addr) return {};

    char numeric[NI_MAXHOST] = {};
    getnameinfo(list->ai_addr, list->ai_addrlen, numeric, sizeof numeric, nullptr, 0,
                NI_NUMERICHOST | NI_NUMERICSERV);
    numeric[sizeof numeric - 1] = '\0';
    return numeric;
}

bool IsSameHost(const std::string& a, const std::string& b) {
    return a == b;
}

std::vector<std::string> ResolveHostAddresses(const std::string& host) {
    std::vector<std::string> addresses;
    if (host.empty() || host.find('\0') != std::string::npos) return addresses;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    const int rc = getaddrinfo(host.c_str(), "445", &hints, &raw);
    AddrInfoList list(raw);
    if (rc != 0) return addresses;
    for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_addr == nullptr) continue;
        std::string address = AddressText(*entry);
        if (!address.empty() && std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(std::move(address));
    }
    return addresses;
}

bool NameTheSameHost(const std::string& a, const std::string& b) {
    if (IsSameHost(a, b)) return true;
    const std::vector<std::string> first = ResolveHostAddresses(a);
    if (first.empty()) return false;
    for (const std::string& address : ResolveHostAddresses(b)) {
        if (std::find(first.begin(), first.end(), address) != first.end()) return true;
    }
    return false;
}

}  // namespace velunor
