#include "fakes/fake_services.h"

namespace velunor::platform {

std::string FakeNetworkClient::Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

void FakeNetworkClient::AddHost(const std::string& host, const std::vector<ShareEntry>& shares,
                                const std::string& userName, const std::string& password) {
    std::lock_guard lock(mutex_);
    hosts_[Lower(host)] = Host{shares, userName, password};
}

void FakeNetworkClient::FailNextConnects(int times, ErrorCode error) {
    std::lock_guard lock(mutex_);
    failTimes_ = times;
    failError_ = error;
}

bool FakeNetworkClient::IsConnected(const std::string& remoteName) const {
    std::lock_guard lock(mutex_);
    return connected_.count(Lower(remoteName)) > 0;
}

int FakeNetworkClient::ConnectCalls() const {
    std::lock_guard lock(mutex_);
    return connectCalls_;
}

ErrorCode FakeNetworkClient::AddConnection(const std::string& remoteName, const std::string& userName,
                                           const std::string& password) {
    std::lock_guard lock(mutex_);
    ++connectCalls_;
    if (failTimes_ > 0) {
        --failTimes_;
        return failError_;
    }
    std::string name = Lower(remoteName);
    if (name.size() < 3 || name.compare(0, 2, "\\\\") != 0) return kBadNetPath;
    auto sep = name.find('\\', 2);
    if (sep == std::string::npos) return kBadNetPath;
    auto host = hosts_.find(name.substr(2, sep - 2));
    if (host == hosts_.end()) return kBadNetPath;
    std::string share = name.substr(sep + 1);
    bool known = share == "ipc$";
    for (const auto& s : host->second.shares) known = known || Lower(s.name) == share;
    if (!known) return kGenericFailure;
    if (userName != host->second.userName || password != host->second.password) return kAccessDenied;
    connected_.insert(name);
    return kSuccess;
}

ErrorCode FakeNetworkClient::CancelConnection(const std::string& remoteName) {
    std::lock_guard lock(mutex_);
    return connected_.erase(Lower(remoteName)) ? kSuccess : kNoSuchConnection;
}

ErrorCode FakeNetworkClient::ListShares(const std::string& host, std::vector<ShareEntry>& out) {
    std::lock_guard lock(mutex_);
    out.clear();
    auto it = hosts_.find(Lower(host));
    if (it == hosts_.end()) return kBadNetPath;
    const std::string prefix = "\\\\" + Lower(host) + "\\";
    bool held = false;
    for (const auto& c : connected_) held = held || c.compare(0, prefix.size(), prefix) == 0;
    if (!held) return kAccessDenied;
    out = it->second.shares;
    out.push_back(ShareEntry{"IPC$", ShareType::Ipc});
    return kSuccess;
}

void FakeSecurityService::Set(const std::string& path, const SecurityDescriptor& sd) {
    std::lock_guard lock(mutex_);
    sds_[path] = sd;
}

bool FakeSecurityService::Get(const std::string& path, SecurityDescriptor& out) const {
    std::lock_guard lock(mutex_);
    auto it = sds_.find(path);
    if (it == sds_.end()) return false;
    out = it->second;
    return true;
}

void FakeSecurityService::FailWrite(const std::string& path, ErrorCode error) {
    std::lock_guard lock(mutex_);
    writeFailures_[path] = error;
}

ErrorCode FakeSecurityService::Read(const std::string& path, SecurityDescriptor& out) {
    std::lock_guard lock(mutex_);
    auto it = sds_.find(path);
    if (it == sds_.end()) return kFileNotFound;
    out = it->second;
    return kSuccess;
}

ErrorCode FakeSecurityService::Write(const std::string& path, const SecurityDescriptor& sd) {
    std::lock_guard lock(mutex_);
    auto f = writeFailures_.find(path);
    if (f != writeFailures_.end()) return f->second;
    // As the real service: what `sd` leaves out stays as the object has it.
    SecurityDescriptor& held = sds_[path];
    if (!sd.owner.empty()) held.owner = sd.owner;
    if (!sd.group.empty()) held.group = sd.group;
    if (sd.daclPresent) {
        held.daclPresent = true;
        held.dacl = sd.dacl;
    }
    return kSuccess;
}

void FakeAccountLookup::SetAccounts(const std::string& target, std::set<std::string> sids) {
    std::lock_guard lock(mutex_);
    accounts_[target] = std::move(sids);
}

int FakeAccountLookup::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void FakeAccountLookup::FailLookups(const std::string& target, ErrorCode error) {
    std::lock_guard lock(mutex_);
    failures_[target] = error;
}

std::vector<std::string> FakeAccountLookup::Asked(const std::string& target) const {
    std::lock_guard lock(mutex_);
    auto it = asked_.find(target);
    return it == asked_.end() ? std::vector<std::string>{} : it->second;
}

ErrorCode FakeAccountLookup::LookupSids(const std::string& targetSystem, const std::vector<std::string>& sids,
                                        std::vector<bool>& named) {
    std::lock_guard lock(mutex_);
    ++calls_;
    auto& asked = asked_[targetSystem];
    asked.insert(asked.end(), sids.begin(), sids.end());
    if (auto f = failures_.find(targetSystem); f != failures_.end() && f->second != kSuccess) return f->second;
    auto it = accounts_.find(targetSystem);
    named.assign(sids.size(), false);
    for (size_t i = 0; i < sids.size(); ++i) named[i] = it != accounts_.end() && it->second.count(sids[i]) != 0;
    return kSuccess;
}

}  // namespace velunor::platform
