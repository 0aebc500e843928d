#pragma once
// The endpoints that answered one WS-Discovery round, in the order they first
// answered, kept within fixed bounds whatever the network sends.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "net/wsd_messages.h"

namespace velunor {

struct WsdEndpoint {
    std::string address;               // "urn:uuid:..."
    std::vector<std::string> types;
    std::string sender;                // the IPv4 address the usable XAddrs came from
    std::vector<std::string> metadataUrls;  // at most kMaxXAddrs, each at `sender`
    bool resolveSent = false;
};

class WsdEndpointTable {
public:
    // At most `maxEndpoints` in all and `maxPerSender` of them from one address,
    // so that one host announcing endless endpoints cannot crowd out the others.
    WsdEndpointTable(std::size_t maxEndpoints, std::size_t maxPerSender, std::size_t maxXAddrs);

    // Takes the matches of one answer that came from `sender` (dotted IPv4).
    // A new endpoint is kept only while `acceptNew` and there is room. Returns
    // the endpoints that named no XAddrs at all and have not been asked yet: the
    // caller sends each one Resolve (and the table counts it as sent).
    std::vector<std::string> Take(const std::vector<WsdMatch>& matches, const std::string& sender, bool acceptNew);

    // Whether a Resolve is still unanswered.
    bool AwaitingResolves() const;
    const std::vector<WsdEndpoint>& Endpoints() const { return endpoints_; }

private:
    std::size_t maxEndpoints_;
    std::size_t maxPerSender_;
    std::size_t maxXAddrs_;
    std::vector<WsdEndpoint> endpoints_;
    std::map<std::string, std::size_t> index_;
    std::map<std::string, std::size_t> perSender_;  // new endpoints taken from each address
};

}  // namespace velunor
