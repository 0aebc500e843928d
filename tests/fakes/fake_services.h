#pragma once
// In-memory network client, security service and account lookup for engine tests.
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/network_client.h"
#include "platform/security.h"

namespace velunor::platform {

// Shares per host with the credentials each accepts; a host not added is unreachable (53).
class FakeNetworkClient final : public NetworkClient {
public:
    void AddHost(const std::string& host, const std::vector<ShareEntry>& shares, const std::string& userName,
                 const std::string& password);
    // Every AddConnection fails with `error` `times` more times (0: as configured).
    void FailNextConnects(int times, ErrorCode error);
    bool IsConnected(const std::string& remoteName) const;
    int ConnectCalls() const;

    ErrorCode AddConnection(const std::string& remoteName, const std::string& userName,
                            const std::string& password) override;
    ErrorCode CancelConnection(const std::string& remoteName) override;
    ErrorCode ListShares(const std::string& host, std::vector<ShareEntry>& out) override;

private:
    struct Host {
        std::vector<ShareEntry> shares;
        std::string userName, password;
    };
    static std::string Lower(const std::string& s);
    mutable std::mutex mutex_;
    std::map<std::string, Host> hosts_;
    std::set<std::string> connected_;  // lower-case remote names
    int failTimes_ = 0;
    ErrorCode failError_ = kLogonFailure;
    int connectCalls_ = 0;
};

// Descriptors per path (keyed as given); writes can be refused per path.
class FakeSecurityService final : public SecurityService {
public:
    void Set(const std::string& path, const SecurityDescriptor& sd);
    bool Get(const std::string& path, SecurityDescriptor& out) const;
    void FailWrite(const std::string& path, ErrorCode error);
    ErrorCode Read(const std::string& path, SecurityDescriptor& out) override;
    ErrorCode Write(const std::string& path, const SecurityDescriptor& sd) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, SecurityDescriptor> sds_;
    std::map<std::string, ErrorCode> writeFailures_;
};

// The SIDs each target names; a target can be made to fail every lookup.
class FakeAccountLookup final : public AccountLookup {
public:
    void SetAccounts(const std::string& target, std::set<std::string> sids);
    // Every lookup on `target` fails with `error` (kSuccess: answers again).
    void FailLookups(const std::string& target, ErrorCode error);
    int Calls() const;
    // Every SID asked of `target`, in the order asked, repeats included.
    std::vector<std::string> Asked(const std::string& target) const;
    ErrorCode LookupSids(const std::string& targetSystem, const std::vector<std::string>& sids,
                         std::vector<bool>& named) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::set<std::string>> accounts_;
    std::map<std::string, ErrorCode> failures_;
    std::map<std::string, std::vector<std::string>> asked_;
    int calls_ = 0;
};

}  // namespace velunor::platform
