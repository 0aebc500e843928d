#pragma once
// The WS-Discovery neighbourhood, as current desktops browse it: a multicast
// Probe on every IPv4 interface, a Resolve for answers without an address, and
// a metadata Get over HTTP that names the computer and its workgroup or domain.
// The workgroups and domains are the containers.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "net/browse_provider.h"

namespace velunor {

struct WsdBrowseTimings {
    // How long answers to the Probe are collected. Hosts may delay their answer
    // by up to half a second, and the Probe is sent twice.
    std::chrono::milliseconds probeWindow{2500};
    // How long an answer to a Resolve is awaited after it was sent.
    std::chrono::milliseconds resolveWindow{1500};
    // The whole metadata exchange with one host.
    std::chrono::milliseconds metadataTimeout{2000};
};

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
