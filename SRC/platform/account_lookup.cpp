// Account lookup on the target system itself: an LSA LookupSids on its lsarpc
// pipe, under the credentials held in the connection table for it. The target
// answers for its own users, groups and aliases, well-known and built-in
// accounts and, as a domain member, for the accounts of its domain.
#include <algorithm>

#include "platform/connection_table.h"
#include "platform/lsa_lookup.h"
#include "platform/security.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {

// As long as libsmbclient waits for one SMB request.
constexpr uint32_t kRequestTimeoutSeconds = 20;
// SIDs per request: keeps each answer well below the pipe's size limits.
constexpr size_t kBatch = 500;

// The names the engine gives a local folder destination: "" for files,
// "localhost" for folders. An SMB share on this machine reached by address
// (127.0.0.1) has accounts of its own and is asked like any other host.
bool IsLocalTarget(const std::string& target) {
    if (target.empty()) return true;
    std::string t;
    for (char c : target) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t == "localhost";
}

ErrorCode FromLsaResult(int result) {
    switch (result) {
        case kLsaLookupOk:
            return kSuccess;
        case kLsaLookupUnreachable:
            return kBadNetPath;
        case kLsaLookupRefused:
            return kAccessDenied;
        default:
            return kGenericFailure;
    }
}

class LsaAccountLookup final : public AccountLookup {
public:
    ErrorCode LookupSids(const std::string& target, const std::vector<std::string>& sids,
                         std::vector<bool>& named) override {
        named.assign(sids.size(), false);
        // A Linux folder on this machine has no Windows accounts.
        if (IsLocalTarget(target) || sids.empty()) return kSuccess;
        Credentials creds;
        ConnectionTable::Instance().FindForHost(target, creds);
        std::string domain, user = creds.userName;
        if (auto sep = user.find_first_of("\\/"); sep != std::string::npos) {
            domain = user.substr(0, sep);
            user = user.substr(sep + 1);
        }
        // Samba's client libraries keep process-wide state (module lists, debug
        // settings) that libsmbclient shares: no SMB call runs meanwhile.
        auto lease = SmbSession::Instance().Acquire();
        lease.settingsDisturbed = true;
        for (size_t start = 0; start < sids.size(); start += kBatch) {
            const size_t count = std::min(kBatch, sids.size() - start);
            std::vector<const char*> texts;
            for (size_t i = 0; i < count; ++i) texts.push_back(sids[start + i].c_str());
            std::vector<unsigned char> answers(count, 0);
            int result = LsaLookupSids(target.c_str(), domain.c_str(), user.c_str(), creds.password.c_str(),
                                       texts.data(), count, answers.data(), kRequestTimeoutSeconds);
            if (result != kLsaLookupOk) return FromLsaResult(result);
            for (size_t i = 0; i < count; ++i) named[start + i] = answers[i] != 0;
        }
        return kSuccess;
    }
};

}  // namespace

AccountLookup& RealAccountLookup() {
    static LsaAccountLookup lookup;
    return lookup;
}

}  // namespace velunor::platform
