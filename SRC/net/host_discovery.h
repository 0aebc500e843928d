#pragma once
// Host discovery: browses the network neighbourhood on a worker thread, first
// the containers (workgroups, domains) of every browse source, then the hosts
// of each, announcing every host to the window as soon as it is found.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/browse_provider.h"
#include "platform/messages.h"
#include "platform/posted_values.h"

namespace velunor {

// Where discoveries leave the names they find: one for each WM_HOST_FOUND posted with it.
using FoundHosts = platform::PostedValues<std::string>;

// The browse sources of the system, in browse order: WS-Discovery, then NetBIOS.
std::vector<std::unique_ptr<BrowseProvider>> MakeNeighbourhoodProviders();

// Thread routine over the system's browse sources. Posts WM_HOST_FOUND through
// `found` (wParam the host's place in this discovery's order, from 0; the value
// its name, cut down to what prints; a name with nothing printable is passed over)
// for every host, duplicates included, and WM_HOST_DISCOVERY_DONE as its last act,
// whatever failed on the way. Exit code 0.
std::int32_t HostDiscoveryThread(platform::MessageTarget& window, FoundHosts& found);

// The same over the given sources, browsed in order.
std::int32_t HostDiscoveryThread(platform::MessageTarget& window, FoundHosts& found,
                                 const std::vector<BrowseProvider*>& providers);

}  // namespace velunor
