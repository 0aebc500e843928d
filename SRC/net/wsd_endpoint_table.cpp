/*
 * Merges the matches of Probe and Resolve answers into one list of endpoints, keyed by endpoint
 * address. Take adds or fills in entries and names those that need a Resolve; AwaitingResolves
 * then tells whether an endpoint so named still lacks a metadata URL. Entries are not removed, so
 * the positions held in index_ stay valid.
 */
#include "net/wsd_endpoint_table.h"

#include <algorithm>

#include "net/metadata_address.h"

namespace velunor {

WsdEndpointTable::WsdEndpointTable(std::size_t maxEndpoints, std::size_t maxPerSender, std::size_t maxXAddrs)
    : maxEndpoints_(maxEndpoints), maxPerSender_(maxPerSender), maxXAddrs_(maxXAddrs) {}

std::vector<std::string> WsdEndpointTable::Take(const std::vector<WsdMatch>& matches, const std::string& sender,
                                                bool acceptNew) {
    std::vector<std::string> toResolve;
    for (const WsdMatch& match : matches) {
        auto found = index_.find(match.endpointAddress);
        if (found == index_.end()) {
            std::size_t& fromSender = perSender_[sender];
            // Only new endpoints are turned away here: one already known is still updated when
            // acceptNew is false, which lets a late Resolve answer fill in its addresses.
            if (!acceptNew || endpoints_.size() >= maxEndpoints_ || fromSender >= maxPerSender_) continue;
            ++fromSender;
            found = index_.emplace(match.endpointAddress, endpoints_.size()).first;
            endpoints_.push_back({match.endpointAddress, match.types, {}, {}, false});
        }
        WsdEndpoint& endpoint = endpoints_[found->second];
        if (endpoint.types.empty()) endpoint.types = match.types;
        // The first answer with usable addresses decides; later ones cannot redirect it.
        if (endpoint.metadataUrls.empty()) {
            // Only the first few are looked at, so a long list costs nothing.
            const std::size_t looked = std::min(match.xAddrs.size(), 4 * maxXAddrs_);
            // With maxXAddrs_ at 4, up to 16 entries are tried and up to 4 URLs kept.
            for (std::size_t i = 0; i < looked && endpoint.metadataUrls.size() < maxXAddrs_; ++i) {
                const std::string& xAddr = match.xAddrs[i];
                std::string url;
                if (MetadataUrlFor(xAddr, sender, url)) endpoint.metadataUrls.push_back(url);
            }
            if (!endpoint.metadataUrls.empty()) endpoint.sender = sender;
        }
        // Addresses that were named but gave no URL do not lead to a Resolve. The flag is set at
        // once, so duplicate answers ask only once.
        if (match.xAddrs.empty() && endpoint.metadataUrls.empty() && !endpoint.resolveSent) {
            endpoint.resolveSent = true;
            toResolve.push_back(endpoint.address);
        }
    }
    return toResolve;
}

bool WsdEndpointTable::AwaitingResolves() const {
    for (const WsdEndpoint& endpoint : endpoints_) {
        if (endpoint.resolveSent && endpoint.metadataUrls.empty()) return true;
    }
    return false;
}

}  // namespace velunor
