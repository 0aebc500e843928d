#include "platform/smb_session.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/connection_table.h"
#include "platform/smb_attribute_server.h"
#include "platform/smb_context_init.h"
#include "platform/path_map.h"
#include "platform/smb_protocol_range.h"
#include "platform/smb_thread_support.h"

namespace velunor::platform {

namespace {
constexpr int kDefaultTimeoutMs = 20000;

void CopyOut(const std::string& value, char* buffer, int size) {
    if (size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", value.c_str());
}

// libsmbclient asks for credentials before nearly every call on a path, and in
// any case right before it sets up a session; it is always under a lease.
void Authenticate(SMBCCTX* ctx, const char* server, const char* share, char* workgroup, int workgroupLen,
                  char* user, int userLen, char* password, int passwordLen) {
    Credentials creds;
    if (!ConnectionTable::Instance().Find(server ? server : "", share ? share : "", creds)) {
        CopyOut("", user, userLen);
        CopyOut("", password, passwordLen);
    } else {
        SmbSession::Instance().NoteHandedOut(server ? server : "", creds.userName, creds.password);
        std::string name = creds.userName;
        auto sep = name.find_first_of("\\/");
        if (sep != std::string::npos) {
            CopyOut(name.substr(0, sep), workgroup, workgroupLen);
            name = name.substr(sep + 1);
        }
        CopyOut(name, user, userLen);
        CopyOut(creds.password, password, passwordLen);
    }
    SelectProtocolRangeFor(ctx, server ? server : "");
}

}  // namespace

void SmbSession::ApplyClientSettings(SMBCCTX* ctx) {
    // Client-side mapping of hidden and system to the mode bits that smbc_chmod
    // turns into attributes; loaded on top of the user's own client configuration.
    int fd = memfd_create("velunor-smb-conf", MFD_CLOEXEC);
    if (fd < 0) return;
    const char kConf[] = "[global]\n\tmap hidden = yes\n\tmap system = yes\n\tmap archive = yes\n";
    if (write(fd, kConf, sizeof kConf - 1) == static_cast<ssize_t>(sizeof kConf - 1)) {
        std::string path = "/proc/self/fd/" + std::to_string(fd);
        smbc_setConfiguration(ctx, path.c_str());
    }
    close(fd);
}

SmbSession& SmbSession::Instance() {
    static SmbSession session;
    return session;
}

SmbSession::SmbSession() : timeoutMs_(kDefaultTimeoutMs) {
    // Before anything of Samba's runs: each thread that calls in keeps its own
    // talloc stack frames, so a call never frees another thread's frame.
    InstallSmbThreadFunctions();
    ctx_ = NewAccountContext(timeoutMs_);
}

SMBCCTX* SmbSession::NewAccountContext(int timeoutMs) {
    SMBCCTX* ctx = NewContextOffStdout();
    if (!ctx) return nullptr;
    smbc_setFunctionAuthDataWithContext(ctx, Authenticate);
    HookAttributeServerLookup(ctx);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    smbc_setOptionUseCCache(ctx, 0);
    // "system.dos_attr.*" knows a creation time only under the full names
    // (CREATE_TIME, ACCESS_TIME, WRITE_TIME, CHANGE_TIME); the old short names
    // have none and take C_TIME for the change time.
    smbc_setOptionFullTimeNames(ctx, 1);
    smbc_setTimeout(ctx, timeoutMs);
    if (!InitContextOffStdout(ctx)) {
        smbc_free_context(ctx, 1);
        return nullptr;
    }
    ApplyClientSettings(ctx);
    RestoreSecureProtocolRange(ctx);
    return ctx;
}

SMBCCTX* SmbSession::SideContext(Lease& lease) {
    if (!sideCtx_ && lease.ctx) {
        sideCtx_ = NewAccountContext(timeoutMs_);
        // Setting it up loaded Samba's configuration again.
        lease.settingsDisturbed = true;
    }
    return sideCtx_;
}

void SmbSession::ForgetSideSessions(Lease&) {
    if (sideCtx_) smbc_getFunctionPurgeCachedServers(sideCtx_)(sideCtx_);
}

SmbSession::~SmbSession() {
    // Left to the end of the process, not freed: freeing says goodbye to every
    // server whose session is kept for reuse, and one that stopped answering
    // would hold the exit up for the request time-out.
}

SmbSession::Lease::Lease(SmbSession& session) : session_(session), lock_(session.mutex_) { ctx = session.ctx_; }

SmbSession::Lease::~Lease() {
    if (ctx) {
        if (settingsDisturbed) ApplyClientSettings(ctx);
        RestoreSecureProtocolRange(ctx);
    }
}

SmbSession::Lease SmbSession::Acquire() { return Lease(*this); }

void SmbSession::SetTimeoutMs(int timeoutMs) {
    auto lease = Acquire();
    timeoutMs_ = timeoutMs;
    if (lease.ctx) smbc_setTimeout(lease.ctx, timeoutMs);
    if (sideCtx_) smbc_setTimeout(sideCtx_, timeoutMs);
}

void SmbSession::PurgeIdleSessions() {
    auto lease = Acquire();
    if (lease.ctx) smbc_getFunctionPurgeCachedServers(lease.ctx)(lease.ctx);
    ForgetSideSessions(lease);
    handedOut_.clear();
}

namespace {
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The account without its domain: "DOMAIN\user" and "user" may name the same
// cached session, so both count as one account here.
std::string AccountKey(const std::string& userName) {
    const size_t sep = userName.find_first_of("\\/");
    return LowerAscii(sep == std::string::npos ? userName : userName.substr(sep + 1));
}
}  // namespace

void SmbSession::NoteHandedOut(const std::string& server, const std::string& userName, const std::string& password) {
    handedOut_[{LowerAscii(server), AccountKey(userName)}] = password;
}

void SmbSession::ForgetSessionsUnlike(const std::string& host, const std::string& userName,
                                      const std::string& password) {
    auto lease = Acquire();
    bool stale = false;
    for (const std::string& server : {LowerAscii(host), LowerAscii(UrlHost(host))}) {
        auto it = handedOut_.find({server, AccountKey(userName)});
        if (it != handedOut_.end() && it->second != password) stale = true;
    }
    if (!stale) return;
    if (lease.ctx) smbc_getFunctionPurgeCachedServers(lease.ctx)(lease.ctx);
    ForgetSideSessions(lease);
    handedOut_.clear();
}

}  // namespace velunor::platform
