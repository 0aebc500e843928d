#pragma once
// The one libsmbclient context of the process. libsmbclient 4.17 is not safe for
// concurrent use and a context per thread crashes, so every SMB call runs under the
// one lock that Acquire() hands out; sessions are cached per server and share by
// libsmbclient, so a new thread never costs a new SMB session.
#include <libsmbclient.h>

#include <mutex>

namespace velunor::platform {

class SmbSession {
public:
    struct Lease {
        std::unique_lock<std::mutex> lock;
        SMBCCTX* ctx = nullptr;  // null when libsmbclient could not be initialised
        // Set by work under this lease that makes another Samba library reload the
        // process-wide configuration (an RPC client, another context): the client's
        // own settings are loaded again when the lease ends.
        bool settingsDisturbed = false;
        // A session set up under this lease may have widened the dialect range for
        // an SMB1 host: narrowed again before the lock goes to anyone else.
        ~Lease();
    };
    static SmbSession& Instance();
    Lease Acquire();
    // Per-request time-out of the client, also used for connecting.
    void SetTimeoutMs(int timeoutMs);
    // Drops cached sessions without open files, so the next call authenticates
    // again from the connection table.
    void PurgeIdleSessions();
    // Loads this client's own settings (attribute mapping) again on top of the
    // process-wide Samba configuration; needed after another Samba library has
    // reloaded that configuration. Call with the lease held.
    static void ApplyClientSettings(SMBCCTX* ctx);

private:
    SmbSession();
    ~SmbSession();
    std::mutex mutex_;
    SMBCCTX* ctx_ = nullptr;
};

}  // namespace velunor::platform
