/*
 * Lists workgroups and then their hosts, cutting each list to its cap. EnumerateContainers has to
 * run first, because it sets the start time against which EnumerateHosts measures the budget.
 */
#include "net/netbios_browser.h"

#include "platform/netbios_browse.h"

namespace velunor {

std::vector<std::string> NetbiosBrowser::EnumerateContainers() {
    started_ = std::chrono::steady_clock::now();
    std::vector<std::string> workgroups;
    platform::BrowseNetbiosWorkgroups(workgroups);
    if (workgroups.size() > kMaxNetbiosWorkgroups) workgroups.resize(kMaxNetbiosWorkgroups);
    return workgroups;
}

void NetbiosBrowser::EnumerateHosts(const std::string& container,
                                    const std::function<void(const std::string&)>& onHost) {
    // Checked only before a browse: at 9.9 s one still starts, at 10 s none does.
    if (std::chrono::steady_clock::now() - started_ >= kNetbiosBrowseBudget) return;
    std::vector<std::string> hosts;
    platform::BrowseNetbiosHosts(container, hosts);
    if (hosts.size() > kMaxNetbiosHosts) hosts.resize(kMaxNetbiosHosts);
    for (const std::string& host : hosts) onHost(host);
}

}  // namespace velunor
