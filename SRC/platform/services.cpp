/*
 * Holds one atomic pointer per service: accessors read it on each call and use the real service on
 * null, while ScopedServices swaps all four and later restores them.
 */
#include "platform/services.h"

#include <atomic>

#include "platform/real_file_system.h"

namespace velunor::platform {

namespace {
// Borrowed, never deleted here: an installed service must outlive its scope.
std::atomic<FileSystem*> installedFiles{nullptr};
std::atomic<NetworkClient*> installedNetwork{nullptr};
std::atomic<SecurityService*> installedSecurity{nullptr};
std::atomic<AccountLookup*> installedAccounts{nullptr};
}  // namespace

FileSystem& Files() {
    // One load, so the null test and the dereference see the same pointer.
    auto* files = installedFiles.load();
    return files ? *files : RealFileSystem();
}

NetworkClient& Network() {
    auto* network = installedNetwork.load();
    return network ? *network : SmbNetworkClient();
}

SecurityService& Security() {
    auto* security = installedSecurity.load();
    return security ? *security : RealSecurityService();
}

AccountLookup& Accounts() {
    auto* accounts = installedAccounts.load();
    return accounts ? *accounts : RealAccountLookup();
}

// A null member uncovers the real service even inside an outer scope that installed another.
ScopedServices::ScopedServices(const ServiceSet& services)
    : previous_{installedFiles.exchange(services.files), installedNetwork.exchange(services.network),
                installedSecurity.exchange(services.security), installedAccounts.exchange(services.accounts)} {}

// Nested scopes must end innermost first, or the last restore brings back an ended scope's
// pointers.
ScopedServices::~ScopedServices() {
    installedFiles.store(previous_.files);
    installedNetwork.store(previous_.network);
    installedSecurity.store(previous_.security);
    installedAccounts.store(previous_.accounts);
}

}  // namespace velunor::platform
