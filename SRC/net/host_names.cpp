#include "net/host_names.h"

#include <memory>

#include <netdb.h>
#include <sys/socket.h>

namespace velunor {

namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

void ReplaceAll(std::string& text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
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

std::string ToIpv6LiteralName(const std::string& host) {
    if (host.empty()) return {};
    std::string name = host;
    ReplaceAll(name, ':', '-');
    ReplaceAll(name, '%', 's');
    name += ".ipv6-literal.net";
    return name;
}

std::string UncHostName(const std::string& host) {
    if (host == GetNumericAddress(host)) return ToIpv6LiteralName(host);
    return host;
}

bool IsSameHost(const std::string& a, const std::string& b) {
    return a == b;
}

}  // namespace velunor
