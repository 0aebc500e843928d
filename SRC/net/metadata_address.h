#pragma once
// Which XAddrs of a WS-Discovery answer may be asked for metadata. The answer
// came from a known address; an XAddr naming any other host (or a name that a
// resolver would turn into one) would let any host of the network point the
// browser at any address and port. So only plain http to exactly that address.
#include <string>

namespace velunor {

// True when `xAddr` is an http URL (no user name or password) whose host is
// the dotted IPv4 address `sender`; `url` is then the URL to post to, as
// libcurl's URL parser normalised it, so that what is fetched is what was checked.
bool MetadataUrlFor(const std::string& xAddr, const std::string& sender, std::string& url);

}  // namespace velunor
