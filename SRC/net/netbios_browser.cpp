#include "net/netbios_browser.h"

#include "platform/netbios_browse.h"

namespace velunor {

std::vector<std::string> NetbiosBrowser::EnumerateContainers() {
    std::vector<std::string> workgroups;
    platform::BrowseNetbiosWorkgroups(workgroups);
    return workgroups;
}

void NetbiosBrowser::EnumerateHosts(const std::string& container,
                                    const std::function<void(const std::string&)>& onHost) {
    std::vector<std::string> hosts;
    platform::BrowseNetbiosHosts(container, hosts);
    for (const std::string& host : hosts) onHost(host);
}

}  // namespace velunor
