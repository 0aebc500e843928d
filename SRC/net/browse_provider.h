#pragma once
// One source of the network neighbourhood: containers (workgroups, domains),
// then the hosts of each. Every failure is silent: it only yields fewer names.
#include <functional>
#include <string>
#include <vector>

namespace velunor {

class BrowseProvider {
public:
    virtual ~BrowseProvider() = default;

    // The containers this source knows, in the order it reports them.
    virtual std::vector<std::string> EnumerateContainers() = 0;

    // Reports each host of `container` to `onHost` as soon as it is known,
    // as the source names it (a leading "\\" may still be there).
    virtual void EnumerateHosts(const std::string& container,
                                const std::function<void(const std::string&)>& onHost) = 0;
};

}  // namespace velunor
