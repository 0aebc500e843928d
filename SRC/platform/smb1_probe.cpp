/*
 * Opens a host's root through a context limited to NT1 and reads from the outcome whether the host
 * speaks that protocol.
 */
#include "platform/smb1_probe.h"

#include <libsmbclient.h>

#include <cerrno>

#include "platform/anonymous_smb_context.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {
constexpr int kProbeTimeoutMs = 5000;
}  // namespace

bool MayBeSmb1OnlyRefusal(int err) { return err == ECONNABORTED || err == ECONNRESET; }

bool HostSpeaksSmb1(const std::string& urlHost) {
    if (urlHost.empty()) return false;
    auto lease = SmbSession::Instance().Acquire();
    // Set before the context is made, so the early return also leaves the lease marked.
    lease.settingsDisturbed = true;
    AnonymousSmbContext probe("NT1", "NT1", kProbeTimeoutMs);
    SMBCCTX* ctx = probe.get();
    if (!ctx) return false;
    // A stale EACCES from an earlier call would otherwise pass for a refused login.
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, ("smb://" + urlHost + "/").c_str());
    if (dir) {
        smbc_getFunctionClosedir(ctx)(ctx, dir);
        return true;
    }
    // A refused login still means the NT1 negotiation went through.
    return errno == EACCES || errno == EPERM;
}

}  // namespace velunor::platform
