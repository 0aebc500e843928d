// Any datagram that reaches the discovery port: read as a ProbeMatches or
// ResolveMatches and taken into an endpoint table, which must stay within its
// bounds and keep only metadata addresses at the sender.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/metadata_address.h"
#include "net/wsd_endpoint_table.h"
#include "net/wsd_messages.h"

namespace {

constexpr const char* kSender = "10.0.0.5";

bool AtSender(const std::string& url, const std::string& sender) {
    const std::string prefix = "http://" + sender;
    return url.compare(0, prefix.size(), prefix) == 0 && url.size() > prefix.size() &&
           (url[prefix.size()] == ':' || url[prefix.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    velunor::WsdAnswer answer;
    if (velunor::ParseWsdAnswer(datagram, answer)) {
        if (answer.relatesTo.empty()) std::abort();
        velunor::WsdEndpointTable table(4, 3, 2);
        table.Take(answer.matches, kSender, true);
        table.Take(answer.matches, "10.0.0.6", true);
        if (table.Endpoints().size() > 4) std::abort();
        for (const velunor::WsdEndpoint& endpoint : table.Endpoints()) {
            if (endpoint.metadataUrls.size() > 2) std::abort();
            if (!endpoint.metadataUrls.empty() && endpoint.sender != kSender && endpoint.sender != "10.0.0.6") {
                std::abort();
            }
            for (const std::string& url : endpoint.metadataUrls) {
                if (!AtSender(url, endpoint.sender)) std::abort();
            }
        }
    }
    // The same bytes as one XAddr.
    std::string url;
    if (velunor::MetadataUrlFor(std::string(datagram), kSender, url) && !AtSender(url, kSender)) std::abort();
    return 0;
}
