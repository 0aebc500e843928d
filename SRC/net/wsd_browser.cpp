#include "net/wsd_browser.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "net/http_post_batch.h"
#include "net/wsd_messages.h"
#include "net/wsd_probe_round.h"

namespace velunor {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Capped(std::chrono::milliseconds wanted, std::chrono::milliseconds cap) {
    return std::clamp(wanted, std::chrono::milliseconds(0), cap);
}

// The endpoints' indexes, the first of each address first, then the second of
// each, and so on: a host with many endpoints that never answer can hold only
// its share of the requests in flight, not all of them.
std::vector<std::size_t> TakeTurnsBySender(const std::vector<WsdEndpoint>& endpoints) {
    std::vector<std::string> senders;
    std::vector<std::vector<std::size_t>> bySender;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        const auto found = std::find(senders.begin(), senders.end(), endpoints[i].sender);
        if (found == senders.end()) {
            senders.push_back(endpoints[i].sender);
            bySender.push_back({i});
        } else {
            bySender[static_cast<std::size_t>(found - senders.begin())].push_back(i);
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t turn = 0; order.size() < endpoints.size(); ++turn) {
        for (const auto& group : bySender) {
            if (turn < group.size()) order.push_back(group[turn]);
        }
    }
    return order;
}

// The computer each endpoint names, asked of all of them at once; an endpoint
// whose first address fails is asked at its next one, within the same window.
std::vector<std::optional<WsdComputer>> AskComputers(const std::vector<WsdEndpoint>& endpoints,
                                                     std::chrono::milliseconds window) {
    std::vector<std::optional<WsdComputer>> computers(endpoints.size());
    std::vector<std::size_t> tried(endpoints.size(), 0);
    HttpPostBatch batch("application/soap+xml", {kMaxWsdRequestsInFlight, kMaxWsdMetadataBytes});
    auto askNext = [&](std::size_t index) {
        const WsdEndpoint& endpoint = endpoints[index];
        if (tried[index] >= endpoint.metadataUrls.size()) return;
        batch.Add(index, endpoint.metadataUrls[tried[index]++],
                  BuildWsdMetadataGet(NewWsdMessageId(), endpoint.address));
    };
    for (std::size_t i : TakeTurnsBySender(endpoints)) {
        if (WsdMatchMayBeComputer({endpoints[i].address, endpoints[i].types, {}})) askNext(i);
    }
    batch.Run(Clock::now() + window, [&](std::size_t index, bool ok, const std::string& body) {
        WsdComputer computer;
        if (ok && ParseWsdComputer(body, computer)) {
            computers[index] = std::move(computer);
        } else {
            askNext(index);
        }
    });
    return computers;
}

std::string AsciiLower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

WsdBrowser::WsdBrowser(WsdBrowseTimings timings)
    : timings_{Capped(timings.probeWindow, kMaxWsdBrowseTimings.probeWindow),
               Capped(timings.resolveWindow, kMaxWsdBrowseTimings.resolveWindow),
               Capped(timings.metadataWindow, kMaxWsdBrowseTimings.metadataWindow)} {}

std::vector<std::string> WsdBrowser::EnumerateContainers() {
    hosts_.clear();
    const std::vector<WsdEndpoint> endpoints = RunWsdProbeRound(timings_.probeWindow, timings_.resolveWindow);
    const auto computers = AskComputers(endpoints, timings_.metadataWindow);
    std::vector<std::string> containers;
    // One host per computer name (in any letter case) and address, in the order
    // the endpoints first answered: a host that announces many endpoints is one host.
    std::vector<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < endpoints.size(); ++i) {
        if (!computers[i]) continue;
        const WsdComputer& computer = *computers[i];
        std::pair<std::string, std::string> key{AsciiLower(computer.name), endpoints[i].sender};
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(std::move(key));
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
