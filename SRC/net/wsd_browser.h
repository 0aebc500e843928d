#pragma once
// The WS-Discovery neighbourhood, as current desktops browse it: a multicast
// Probe on every IPv4 interface, a Resolve for answers without an address, and
// a metadata Get over HTTP that names the computer and its workgroup or domain.
// The workgroups and domains are the containers.
//
// Nobody on the network can stall or steer it: the browse takes at most the
// sum of its three windows, each capped, whatever arrives; it keeps at most
// kMaxWsdEndpoints endpoints, kMaxWsdEndpointsPerSender of them from one
// address, and kMaxWsdXAddrs addresses of each; it asks for
// metadata only at the address an answer came from; and what it reports holds
// only printable text, one entry per computer name and address.
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "net/browse_provider.h"

namespace velunor {

inline constexpr std::size_t kMaxWsdEndpoints = 64;
inline constexpr std::size_t kMaxWsdEndpointsPerSender = 8;
inline constexpr std::size_t kMaxWsdXAddrs = 4;
inline constexpr std::size_t kMaxWsdRequestsInFlight = 8;
inline constexpr std::size_t kMaxWsdMetadataBytes = 64 * 1024;

struct WsdBrowseTimings {
    // How long answers to the Probe are collected, and new endpoints taken. Hosts
    // may delay their answer by up to half a second, and the Probe is sent twice.
    std::chrono::milliseconds probeWindow{2500};
    // How long after the probe window answers to Resolves are still awaited.
    std::chrono::milliseconds resolveWindow{1500};
    // The whole metadata exchange with every host together.
    std::chrono::milliseconds metadataWindow{3000};
};

// The most each window may last; longer timings are cut to these.
inline constexpr WsdBrowseTimings kMaxWsdBrowseTimings{std::chrono::milliseconds(3000),
                                                       std::chrono::milliseconds(2000),
                                                       std::chrono::milliseconds(3000)};

class WsdBrowser : public BrowseProvider {
public:
    explicit WsdBrowser(WsdBrowseTimings timings = {});

    // Runs the whole browse (it is one multicast round) and keeps its result.
    std::vector<std::string> EnumerateContainers() override;
    void EnumerateHosts(const std::string& container,
                        const std::function<void(const std::string&)>& onHost) override;

private:
    WsdBrowseTimings timings_;
    std::vector<std::pair<std::string, std::string>> hosts_;  // (container, host) in the order found
};

}  // namespace velunor
