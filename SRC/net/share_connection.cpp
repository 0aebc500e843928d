// The connection operations of CShare, over the process's connection table.
#include <vector>

#include "net/share.h"
#include "platform/services.h"

namespace velunor {

bool CShare::Connect(bool probe) {
    Disconnect();
    auto& network = platform::Network();
    bool connected = false;
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        connected = network.AddConnection(remoteName, userName, password) == platform::kSuccess;
        if (!connected) DisconnectHost();
    }
    if (!connected) return false;
    if (!probe) return true;
    // The connection stays in place after a failed probe; the next Connect or
    // Disconnect of the share removes it.
    platform::ErrorCode error = platform::kSuccess;
    auto listing = platform::Files().OpenListing(GetExtendedRemoteName(), error);
    return listing != nullptr || error == platform::kNoMoreFiles;
}

bool CShare::Disconnect() {
    if (remoteName.empty()) return true;
    platform::ErrorCode result = platform::Network().CancelConnection(remoteName);
    return result == platform::kSuccess || result == platform::kNoSuchConnection;
}

bool CShare::DisconnectHost() {
    std::vector<CShare> shares{*this};
    std::vector<platform::ShareEntry> names;
    if (platform::Network().ListShares(host, names) == platform::kSuccess) {
        for (const auto& entry : names) {
            CShare other = *this;
            other.SetShareName(entry.name);
            shares.push_back(other);
        }
    }
    bool allGone = true;
    for (CShare& share : shares) allGone = share.Disconnect() && allGone;
    return allGone;
}

}  // namespace velunor
