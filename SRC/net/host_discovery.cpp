/*
 * Browses in two passes on the calling thread: it first collects the containers of all providers,
 * then asks each container's own provider for its hosts. Every reported name is stripped of its
 * UNC prefix, filtered for printing and posted at once. A closing message tells the window that no
 * more names follow.
 */
#include "net/host_discovery.h"

#include "net/display_text.h"
#include "net/netbios_browser.h"
#include "net/wsd_browser.h"

namespace velunor {
namespace {

// One container of one browse source. The list is the discovery thread's own,
// so two discoveries never share it.
struct DomainEntry {
    std::string name;
    // Borrowed: the provider must outlive the list.
    BrowseProvider* provider;
};

std::vector<DomainEntry> EnumerateDomains(const std::vector<BrowseProvider*>& providers) {
    std::vector<DomainEntry> domainList;
    for (BrowseProvider* provider : providers) {
        for (std::string& name : provider->EnumerateContainers()) {
            domainList.push_back({std::move(name), provider});
        }
    }
    return domainList;
}

std::string WithoutLeadingBackslashes(const std::string& name) {
    // Removes exactly one pair, so "\\\\HOST" becomes "HOST", while a name with a single backslash
    // is left as it is.
    return name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
}

}  // namespace

std::vector<std::unique_ptr<BrowseProvider>> MakeNeighbourhoodProviders() {
    std::vector<std::unique_ptr<BrowseProvider>> providers;
    providers.push_back(std::make_unique<WsdBrowser>());
    providers.push_back(std::make_unique<NetbiosBrowser>());
    return providers;
}

std::int32_t HostDiscoveryThread(platform::MessageTarget& window, FoundHosts& found) {
    // Keeps the providers alive until the other overload, which gets only raw pointers, has
    // returned.
    const auto owned = MakeNeighbourhoodProviders();
    std::vector<BrowseProvider*> providers;
    for (const auto& provider : owned) providers.push_back(provider.get());
    return HostDiscoveryThread(window, found, providers);
}

std::int32_t HostDiscoveryThread(platform::MessageTarget& window, FoundHosts& found,
                                 const std::vector<BrowseProvider*>& providers) {
    const std::vector<DomainEntry> domainList = EnumerateDomains(providers);
    std::size_t index = 0;
    for (const DomainEntry& domain : domainList) {
        domain.provider->EnumerateHosts(domain.name, [&window, &found, &index](const std::string& entry) {
            // Names come from any host of the network and go to combo boxes and terminals.
            std::string name = PrintableText(WithoutLeadingBackslashes(entry));
            // Leaves before index++, so a skipped name makes no gap; the count also runs on from
            // one container to the next.
            if (name.empty()) return;
            found.Post(window, platform::WM_HOST_FOUND, index++, 0, std::move(name));
        });
    }
    window.post(platform::WM_HOST_DISCOVERY_DONE, 0, 0);
    return 0;
}

}  // namespace velunor
