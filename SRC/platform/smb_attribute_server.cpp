#include "platform/smb_attribute_server.h"

#include <atomic>
#include <cstring>

namespace velunor::platform {

namespace {

// libsmbclient's own cache functions, the same for every context.
smbc_get_cached_srv_fn g_libraryGet = nullptr;
smbc_remove_cached_srv_fn g_libraryRemove = nullptr;

// The write in progress: one at a time, made under the lease of the process's
// contexts. Atomic only because another context (the anonymous one) may look up its
// own connections meanwhile.
std::atomic<SMBCCTX*> g_writing{nullptr};
// The share connection the write's own lookup found; the attribute server's stand-in.
std::atomic<SMBCSRV*> g_shareServer{nullptr};

// libsmbclient's name for the attribute server in its cache: no real share can have it.
bool IsAttributeServer(const char* share) { return share && std::strcmp(share, "*IPC$") == 0; }

SMBCSRV* GetCached(SMBCCTX* ctx, const char* server, const char* share, const char* workgroup, const char* user) {
    SMBCSRV* found = g_libraryGet(ctx, server, share, workgroup, user);
    if (ctx != g_writing) return found;
    if (IsAttributeServer(share)) return found ? found : g_shareServer.load();
    // setxattr looks up the share's connection before the attribute server.
    if (found && share && *share) g_shareServer = found;
    return found;
}

// A connection found dead is taken out of the cache (and freed) through here: the
// stand-in must never outlive it.
int RemoveCached(SMBCCTX* ctx, SMBCSRV* srv) {
    if (srv == g_shareServer) g_shareServer = nullptr;
    return g_libraryRemove(ctx, srv);
}

}  // namespace

void HookAttributeServerLookup(SMBCCTX* ctx) {
    if (!g_libraryGet) {
        g_libraryGet = smbc_getFunctionGetCachedServer(ctx);
        g_libraryRemove = smbc_getFunctionRemoveCachedServer(ctx);
    }
    smbc_setFunctionGetCachedServer(ctx, GetCached);
    smbc_setFunctionRemoveCachedServer(ctx, RemoveCached);
}

DosAttributeWrite::DosAttributeWrite(SMBCCTX* ctx) {
    g_writing = ctx;
    g_shareServer = nullptr;
}

DosAttributeWrite::~DosAttributeWrite() {
    g_writing = nullptr;
    g_shareServer = nullptr;
}

}  // namespace velunor::platform
