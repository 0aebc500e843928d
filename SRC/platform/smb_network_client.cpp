#include <libsmbclient.h>
#include <netdb.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/connection_table.h"
#include "platform/network_client.h"
#include "platform/path_map.h"
#include "platform/smb1_probe.h"
#include "platform/smb_protocol_range.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {

// Host text as getaddrinfo understands it ("fe80--1s4.ipv6-literal.net" -> "fe80::1%4").
bool HostResolves(const std::string& host) {
    std::string name = UrlHost(host);
    if (name.empty()) return false;
    if (const std::string address = LiteralAddress(name); !address.empty()) name = address;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &result);
    if (result) freeaddrinfo(result);
    return rc == 0;
}

// libsmbclient answers an unknown host and a dead one alike; a name that does not
// resolve is told apart here, where it matters for the user's message.
ErrorCode HostFailure(const std::string& host, int err) {
    if (!HostResolves(host)) return kServerNotFound;
    if (err == ENOENT || err == EINVAL) return kGenericFailure;  // the host exists; the share does not
    return ErrorFromErrno(err);
}

bool SplitRemoteName(const std::string& remoteName, std::string& host, std::string& share) {
    if (remoteName.size() < 3 || remoteName.compare(0, 2, "\\\\") != 0) return false;
    auto sep = remoteName.find('\\', 2);
    if (sep == std::string::npos || sep == 2 || sep + 1 >= remoteName.size()) return false;
    host = remoteName.substr(2, sep - 2);
    share = remoteName.substr(sep + 1);
    return share.find('\\') == std::string::npos;
}

// A host that ends the negotiation may be an old one that speaks only SMB1; unless
// SMB1 was allowed for it, that is worth telling the user in so many words.
bool RefusedForSmb1Only(const std::string& host, int err) {
    return MayBeSmb1OnlyRefusal(err) && !IsSmb1Permitted(host) && HostSpeaksSmb1(UrlHost(host));
}

bool IsIpc(const std::string& share) {
    return share.size() == 4 && (share[0] == 'I' || share[0] == 'i') && (share[1] == 'P' || share[1] == 'p') &&
           (share[2] == 'C' || share[2] == 'c') && share[3] == '$';
}

class SmbClientImpl final : public NetworkClient {
public:
    ErrorCode AddConnection(const std::string& remoteName, const std::string& userName,
                            const std::string& password) override {
        std::string host, share;
        if (!SplitRemoteName(remoteName, host, share)) return kBadNetPath;
        if (!IsUsableHost(host)) return kServerNotFound;
        // A session set up under another password must not answer for this one;
        // one set up with these very credentials may.
        SmbSession::Instance().ForgetSessionsUnlike(host, userName, password);
        ConnectionTable::Instance().Put(remoteName, Credentials{userName, password});
        int err = 0;
        {
            auto lease = SmbSession::Instance().Acquire();
            if (!lease.ctx) return kGenericFailure;
            if (IsIpc(share)) {
                SMBCFILE* dir = smbc_getFunctionOpendir(lease.ctx)(lease.ctx, ("smb://" + UrlHost(host) + "/").c_str());
                if (dir) smbc_getFunctionClosedir(lease.ctx)(lease.ctx, dir);
                else err = errno ? errno : EACCES;
            } else {
                struct stat st {};
                std::string url = "smb://" + UrlHost(host) + "/" + EncodeUrlPath(share) + "/";
                if (smbc_getFunctionStat(lease.ctx)(lease.ctx, url.c_str(), &st) != 0) err = errno ? errno : EACCES;
            }
        }
        if (err == 0) return kSuccess;
        ConnectionTable::Instance().Remove(remoteName);
        if (RefusedForSmb1Only(host, err)) return kSmb1Only;
        if (err == ECONNREFUSED || err == ENOENT || err == EINVAL) return HostFailure(host, err);
        return ErrorFromErrno(err);
    }

    ErrorCode CancelConnection(const std::string& remoteName) override {
        // Kept sessions go with it: one kept across a server restart made the run's
        // reconnect waits fail now and then.
        if (!ConnectionTable::Instance().Remove(remoteName)) return kNoSuchConnection;
        SmbSession::Instance().PurgeIdleSessions();
        return kSuccess;
    }

    ErrorCode ReleaseConnection(const std::string& remoteName) override {
        return ConnectionTable::Instance().Remove(remoteName) ? kSuccess : kNoSuchConnection;
    }

    void ForgetIdleSessions() override { SmbSession::Instance().PurgeIdleSessions(); }

    // libsmbclient reads and writes security descriptors through its xattr calls, which
    // first open an LSA pipe on the server's IPC$ (to name accounts) and keep it for the
    // process (times and attributes no longer do: smb_attribute_server.h). Samba
    // 4.16/4.17 starts its LSA helpers on demand, at most 5 by default, and hands each
    // new helper one waiting pipe: when more file workers than that ask at once before
    // any helper is up, the rest wait for the RPC time-out, some 30 s. One pipe opened
    // here first, and held with this connection, has a helper up by the time the
    // workers ask, and keeps it from exiting as idle.
    void PrepareAttributeWrites(const std::string& remoteName) override {
        std::string host, share;
        if (!SplitRemoteName(remoteName, host, share) || IsIpc(share)) return;
        const std::string url = "smb://" + UrlHost(host) + "/" + EncodeUrlPath(share) + "/";
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return;
        char value[64];
        // The answer does not matter, only the pipe it opens.
        (void)smbc_getFunctionGetxattr(lease.ctx)(lease.ctx, url.c_str(), "system.dos_attr.mode", value, sizeof value);
    }

    ErrorCode ListShares(const std::string& host, std::vector<ShareEntry>& out) override {
        out.clear();
        if (!IsUsableHost(host)) return kServerNotFound;
        int err = 0;
        {
            auto lease = SmbSession::Instance().Acquire();
            if (!lease.ctx) return kGenericFailure;
            SMBCFILE* dir = smbc_getFunctionOpendir(lease.ctx)(lease.ctx, ("smb://" + UrlHost(host) + "/").c_str());
            if (!dir) {
                err = errno ? errno : EACCES;
            } else {
                while (smbc_dirent* e = smbc_getFunctionReaddir(lease.ctx)(lease.ctx, dir)) {
                    ShareEntry entry;
                    entry.name = e->name;
                    switch (e->smbc_type) {
                        case SMBC_FILE_SHARE: entry.type = ShareType::Disk; break;
                        case SMBC_PRINTER_SHARE: entry.type = ShareType::Printer; break;
                        case SMBC_IPC_SHARE: entry.type = ShareType::Ipc; break;
                        default: entry.type = ShareType::Other; break;
                    }
                    out.push_back(std::move(entry));
                }
                smbc_getFunctionClosedir(lease.ctx)(lease.ctx, dir);
            }
        }
        if (err == 0) return kSuccess;
        if (RefusedForSmb1Only(host, err)) return kSmb1Only;
        if (err == ECONNREFUSED || err == ENOENT || err == EINVAL) return HostFailure(host, err) == kGenericFailure
                                                                        ? kBadNetPath
                                                                        : HostFailure(host, err);
        return ErrorFromErrno(err);
    }
};

}  // namespace

NetworkClient& SmbNetworkClient() {
    static SmbClientImpl client;
    return client;
}

}  // namespace velunor::platform
