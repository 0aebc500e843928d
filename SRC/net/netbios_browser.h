#pragma once
// The NetBIOS neighbourhood that older NAS boxes still announce: the workgroups
// of the local master browsers, then the hosts of each.
#include "net/browse_provider.h"

namespace velunor {

class NetbiosBrowser : public BrowseProvider {
public:
    std::vector<std::string> EnumerateContainers() override;
    void EnumerateHosts(const std::string& container,
                        const std::function<void(const std::string&)>& onHost) override;
};

}  // namespace velunor
