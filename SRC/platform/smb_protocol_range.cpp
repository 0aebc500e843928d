#include "platform/smb_protocol_range.h"

#include <map>
#include <mutex>

#include "platform/path_map.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {

constexpr const char kSecureMin[] = "SMB2_02";
constexpr const char kLatest[] = "default";

std::mutex& PermissionMutex() {
    static std::mutex mutex;
    return mutex;
}

std::map<std::string, int>& Permissions() {
    static std::map<std::string, int> permissions;
    return permissions;
}

// One key for every way a host is written: letter case, the bracketed URL form of
// an IPv6 literal and its ".ipv6-literal.net" form all meet here.
std::string HostKey(const std::string& host) {
    std::string key = LiteralAddress(host);
    if (key.empty()) key = host;
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (key.size() >= 2 && key.front() == '[' && key.back() == ']') key = key.substr(1, key.size() - 2);
    if (auto pct = key.find("%25"); pct != std::string::npos) key.replace(pct, 3, "%");
    return key;
}

// The range last set, guarded by the SMB lock like the range itself. libsmbclient
// asks for credentials on nearly every call, so a range already in place is not set again.
enum class Range { Unknown, Secure, Smb1Floor, Custom };
Range current = Range::Unknown;

}  // namespace

Smb1Permission::Smb1Permission(std::string host) : key_(HostKey(host)) {
    std::lock_guard lock(PermissionMutex());
    ++Permissions()[key_];
}

Smb1Permission::~Smb1Permission() {
    bool withdrawn = false;
    {
        std::lock_guard lock(PermissionMutex());
        auto it = Permissions().find(key_);
        if (it != Permissions().end() && --it->second <= 0) {
            Permissions().erase(it);
            withdrawn = true;
        }
    }
    // Sessions are kept for reuse: one set up over NT1 must not outlive the permission.
    if (withdrawn) SmbSession::Instance().PurgeIdleSessions();
}

bool IsSmb1Permitted(const std::string& host) {
    const std::string key = HostKey(host);
    std::lock_guard lock(PermissionMutex());
    return !key.empty() && Permissions().count(key) > 0;
}

std::vector<std::string> Smb1PermittedHosts() {
    std::lock_guard lock(PermissionMutex());
    std::vector<std::string> hosts;
    for (const auto& [key, count] : Permissions()) hosts.push_back(key);
    return hosts;
}

bool SetProtocolRange(SMBCCTX* ctx, const char* minProtocol, const char* maxProtocol) {
    current = Range::Custom;
    return smbc_setOptionProtocols(ctx, minProtocol, maxProtocol);
}

void RestoreSecureProtocolRange(SMBCCTX* ctx) {
    if (current == Range::Secure || ctx == nullptr) return;
    // "default" as the lowest would allow NT1 and older: SMB2 is named outright.
    if (smbc_setOptionProtocols(ctx, kSecureMin, kLatest)) current = Range::Secure;
}

void SelectProtocolRangeFor(SMBCCTX* ctx, const std::string& server) {
    if (ctx == nullptr) return;
    if (!IsSmb1Permitted(server)) {
        RestoreSecureProtocolRange(ctx);
    } else if (current != Range::Smb1Floor) {
        // Only the floor moves: SMB2 and newer stay preferred where the host offers them.
        current = smbc_setOptionProtocols(ctx, "NT1", kLatest) ? Range::Smb1Floor : Range::Unknown;
    }
}

}  // namespace velunor::platform
