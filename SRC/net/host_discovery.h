#pragma once
// Host discovery: browses the network neighbourhood on a worker thread, first
// the containers (workgroups, domains) of every browse source, then the hosts
// of each, announcing every host to the window as soon as it is found.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/browse_provider.h"
#include "platform/messages.h"

namespace velunor {

// discoveredHosts: the names found by the last discovery, in the order found,
// duplicates included. Each call holds the list's lock for its own duration.
void ClearDiscoveredHosts();
std::size_t AddDiscoveredHost(const std::string& name);  // index of the new entry
std::string GetDiscoveredHost(std::size_t index);        // empty past the end

// The browse sources of the system, in browse order: WS-Discovery, then NetBIOS.
std::vector<std::unique_ptr<BrowseProvider>> MakeNeighbourhoodProviders();

// Thread routine over the system's browse sources. Posts WM_HOST_FOUND (wParam
// the index in discoveredHosts) for every host, its name cut down to what prints
// (a name with nothing printable is passed over), and WM_HOST_DISCOVERY_DONE as its
// last act, whatever failed on the way. Exit code 0.
std::int32_t HostDiscoveryThread(platform::MessageTarget& window);

// The same over the given sources, browsed in order.
std::int32_t HostDiscoveryThread(platform::MessageTarget& window,
                                 const std::vector<BrowseProvider*>& providers);

}  // namespace velunor
