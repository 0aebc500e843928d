// The connection operations of CShare, over the process's connection table.
#include <vector>

#include "net/share.h"
#include "platform/services.h"

namespace velunor {

bool CShare::Connect(bool probe) { return TryConnect(probe) == platform::kSuccess; }

platform::ErrorCode CShare::TryConnect(bool probe) {
    Disconnect();
    auto& network = platform::Network();
    platform::ErrorCode result = platform::kGenericFailure;
    for (int attempt = 0; attempt < 2 && result != platform::kSuccess; ++attempt) {
        result = network.AddConnection(remoteName, userName, password);
        // A host that speaks only SMB1 answers no differently a second time.
        if (result == platform::kSmb1Only) return result;
        if (result != platform::kSuccess) DisconnectHost();
    }
    if (result != platform::kSuccess) return result;
    if (!probe) return platform::kSuccess;
    // The connection stays in place after a failed probe; the next Connect or
    // Disconnect of the share removes it.
    platform::ErrorCode error = platform::kSuccess;
    auto listing = platform::Files().OpenListing(GetExtendedRemoteName(), error);
    if (listing != nullptr || error == platform::kNoMoreFiles) return platform::kSuccess;
    return error != platform::kSuccess ? error : platform::kGenericFailure;
}

bool CShare::Disconnect() {
    if (remoteName.empty()) return true;
    platform::ErrorCode result = platform::Network().CancelConnection(remoteName);
    return result == platform::kSuccess || result == platform::kNoSuchConnection;
}

bool CShare::Release() {
    if (remoteName.empty()) return true;
    platform::ErrorCode result = platform::Network().ReleaseConnection(remoteName);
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
    platform::Network().ForgetIdleSessions();
    return allGone;
}

}  // namespace velunor
