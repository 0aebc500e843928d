// velunor-delay-proxy: puts a link with a fixed one-way delay between the bench's
// clients and a server, so loopback figures show what waiting round trips cost.
//   velunor-delay-proxy --listen ADDR:PORT --target ADDR:PORT --delay-us N
// Takes the listen address's machine-wide lock (as the test servers do) unless the
// port is 0 (the system picks a free one), prints "ready ADDR:PORT" once listening,
// and on SIGINT/SIGTERM prints its counts and CPU time ("cpu-seconds USER SYS").
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "delay_relay.h"
#include "fixture/address_lock.h"

namespace {

using velunor::bench::UniqueFd;

struct Endpoint {
    std::string address;
    sockaddr_in sa{};
};

std::optional<Endpoint> ParseEndpoint(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    Endpoint out{text.substr(0, colon), {}};
    char* end = nullptr;
    const long port = std::strtol(text.c_str() + colon + 1, &end, 10);
    if (*end != '\0' || end == text.c_str() + colon + 1 || port < 0 || port > 65535) return std::nullopt;
    out.sa.sin_family = AF_INET;
    out.sa.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, out.address.c_str(), &out.sa.sin_addr) != 1) return std::nullopt;
    return out;
}

int Usage() {
    std::cerr << "usage: velunor-delay-proxy --listen ADDR:PORT --target ADDR:PORT --delay-us N\n";
    return 64;
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    std::optional<Endpoint> listen, target;
    long delayUs = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--listen") listen = ParseEndpoint(value);
        else if (name == "--target") target = ParseEndpoint(value);
        else if (name == "--delay-us") delayUs = std::strtol(value.c_str(), nullptr, 10);
        else return Usage();
    }
    if (argc % 2 != 1 || !listen || !target || delayUs < 0) return Usage();

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopSignals, sig);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    UniqueFd stop(signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK));
    // Timers fire within a microsecond or so instead of the default 50 us slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

    velunor::test::AddressLock lock;
    if (listen->sa.sin_port != 0 && !lock.Acquire(listen->address, 120)) {
        std::cerr << "velunor-delay-proxy: " << listen->address << " stays taken by another process\n";
        return 1;
    }
    UniqueFd listener(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    const int one = 1;
    setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!stop.Valid() || !listener.Valid() ||
        bind(listener.Get(), reinterpret_cast<const sockaddr*>(&listen->sa), sizeof listen->sa) != 0 ||
        ::listen(listener.Get(), 256) != 0) {
        std::cerr << "velunor-delay-proxy: cannot listen on " << listen->address << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&bound), &boundLength);
    std::cout << "ready " << listen->address << ":" << ntohs(bound.sin_port) << std::endl;

    sockaddr_storage targetAddress{};
    std::memcpy(&targetAddress, &target->sa, sizeof target->sa);
    const auto result = velunor::bench::RunDelayRelay(listener, targetAddress, sizeof target->sa,
                                                      std::chrono::microseconds(delayUs), stop.Get());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::cout << "connections " << result.counts.connections << " bytes-to-target " << result.counts.bytesToTarget
              << " bytes-from-target " << result.counts.bytesFromTarget << "\n";
    std::printf("cpu-seconds %.3f %.3f\n", Seconds(usage.ru_utime), Seconds(usage.ru_stime));
    if (!result.ok) {
        std::cerr << "velunor-delay-proxy: " << result.error << "\n";
        return 1;
    }
    return 0;
}
