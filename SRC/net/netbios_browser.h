#pragma once
// The NetBIOS neighbourhood that older NAS boxes still announce: the workgroups
// of the local master browsers, then the hosts of each. Every browse call ends
// by libsmbclient's time-out (5 s); on top of that at most
// kMaxNetbiosWorkgroups workgroups and kMaxNetbiosHosts hosts of each are
// taken, and no workgroup is browsed once kNetbiosBrowseBudget has passed
// since the browse began, so a browser that lists thousands of workgroups
// cannot hold discovery up.
#include <chrono>
#include <cstddef>

#include "net/browse_provider.h"

namespace velunor {

inline constexpr std::size_t kMaxNetbiosWorkgroups = 16;
inline constexpr std::size_t kMaxNetbiosHosts = 256;
inline constexpr std::chrono::seconds kNetbiosBrowseBudget{10};

class NetbiosBrowser : public BrowseProvider {
public:
    std::vector<std::string> EnumerateContainers() override;
    void EnumerateHosts(const std::string& container,
                        const std::function<void(const std::string&)>& onHost) override;

private:
    std::chrono::steady_clock::time_point started_{};
};

}  // namespace velunor
