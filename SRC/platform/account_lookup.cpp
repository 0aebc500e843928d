// Account lookup through Samba's libnetapi: the users and groups a server knows,
// with their SIDs, under the credentials held in the connection table for it.
#include <cstdint>
#include <cstddef>
#include <netapi.h>

#include <cstdio>
#include <mutex>

#include "platform/connection_table.h"
#include "platform/security.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {

std::string SidText(const domsid* sid) {
    if (!sid) return {};
    uint64_t authority = 0;
    for (int i = 0; i < 6; ++i) authority = (authority << 8) | sid->id_auth[i];
    std::string text = "S-" + std::to_string(sid->sid_rev_num) + "-" + std::to_string(authority);
    for (int i = 0; i < sid->num_auths && i < MAXSUBAUTHS; ++i) text += "-" + std::to_string(sid->sub_auths[i]);
    return text;
}

bool IsLocalTarget(const std::string& target) {
    if (target.empty()) return true;
    std::string t;
    for (char c : target) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t == "localhost" || t == "127.0.0.1" || t == "::1";
}

ErrorCode FromNetStatus(NET_API_STATUS status) {
    if (status == 0) return kSuccess;
    if (status == 5 || status == 53 || status == 86 || status == 1326 || status == 2103) return status;
    return kGenericFailure;
}

class NetapiLookup final : public AccountLookup {
public:
    ErrorCode ListAccountSids(const std::string& target, std::set<std::string>& out) override {
        out.clear();
        if (IsLocalTarget(target)) return kSuccess;
        Credentials creds;
        ConnectionTable::Instance().FindForHost(target, creds);
        // libnetapi shares Samba's process-wide configuration with libsmbclient, so it
        // runs under the SMB lock and the client's own settings are restored after it.
        auto lease = SmbSession::Instance().Acquire();
        struct Restore {
            SMBCCTX* ctx;
            ~Restore() {
                if (ctx) SmbSession::ApplyClientSettings(ctx);
            }
        } restore{lease.ctx};
        // One libnetapi context for the process, never freed: freeing it tears down
        // loadparm state that the shared libsmbclient context still uses.
        static libnetapi_ctx* ctx = [] {
            libnetapi_ctx* c = nullptr;
            return libnetapi_init(&c) == 0 ? c : nullptr;
        }();
        if (!ctx) return kGenericFailure;
        std::string user = creds.userName;
        auto sep = user.find_first_of("\\/");
        if (sep != std::string::npos) {
            libnetapi_set_workgroup(ctx, user.substr(0, sep).c_str());
            user = user.substr(sep + 1);
        }
        libnetapi_set_username(ctx, user.c_str());
        libnetapi_set_password(ctx, creds.password.c_str());
        ErrorCode rc = Users(target, out);
        if (rc == kSuccess) rc = Groups(target, out);
        return rc;
    }

private:
    static ErrorCode Users(const std::string& server, std::set<std::string>& out) {
        uint32_t resume = 0;
        NET_API_STATUS status;
        do {
            uint8_t* buffer = nullptr;
            uint32_t read = 0, total = 0;
            status = NetUserEnum(server.c_str(), 23, 0, &buffer, 0xFFFFFFFFu, &read, &total, &resume);
            if ((status == 0 || status == ERROR_MORE_DATA) && buffer) {
                auto* info = reinterpret_cast<USER_INFO_23*>(buffer);
                for (uint32_t i = 0; i < read; ++i) out.insert(SidText(info[i].usri23_user_sid));
            }
            if (buffer) NetApiBufferFree(buffer);
        } while (status == ERROR_MORE_DATA);
        return FromNetStatus(status);
    }
    static ErrorCode Groups(const std::string& server, std::set<std::string>& out) {
        uint32_t resume = 0;
        NET_API_STATUS status;
        do {
            uint8_t* buffer = nullptr;
            uint32_t read = 0, total = 0;
            status = NetGroupEnum(server.c_str(), 3, &buffer, 0xFFFFFFFFu, &read, &total, &resume);
            if ((status == 0 || status == ERROR_MORE_DATA) && buffer) {
                auto* info = reinterpret_cast<GROUP_INFO_3*>(buffer);
                for (uint32_t i = 0; i < read; ++i) out.insert(SidText(info[i].grpi3_group_sid));
            }
            if (buffer) NetApiBufferFree(buffer);
        } while (status == ERROR_MORE_DATA);
        return FromNetStatus(status);
    }
};

}  // namespace

AccountLookup& RealAccountLookup() {
    static NetapiLookup lookup;
    return lookup;
}

}  // namespace velunor::platform
