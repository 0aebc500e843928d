#pragma once
// The libsmbclient context of the process. Samba's client libraries keep
// process-wide state that no lock of theirs guards (the loaded configuration,
// the charset conversion handles and their talloc tree, the credentials that
// every path call sets up again), so one thread at a time is inside them: every
// call holds a lease on the one context. Copies that must overlap run in worker
// processes of their own (engine/copy_worker_process.h), each with its own
// context. Sessions are cached per server and share by the context, so a new
// thread never costs a new SMB session.
#include <libsmbclient.h>

#include <mutex>

namespace velunor::platform {

class SmbSession {
public:
    class Lease {
    public:
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        SMBCCTX* ctx = nullptr;  // null when libsmbclient could not be initialised
        // Set by work under this lease that makes another Samba library reload the
        // process-wide configuration (an RPC client, another context): the client's
        // own settings are loaded again when the lease ends.
        bool settingsDisturbed = false;

    private:
        friend class SmbSession;
        explicit Lease(SmbSession& session);

        SmbSession& session_;
        std::unique_lock<std::mutex> lock_;
    };

    static SmbSession& Instance();
    // The context, while no other thread is inside Samba's libraries.
    Lease Acquire();
    // Per-request time-out of the context, also used for connecting.
    void SetTimeoutMs(int timeoutMs);
    int TimeoutMs() const { return timeoutMs_; }
    // Drops the cached sessions without open files, so the next call
    // authenticates again from the connection table.
    void PurgeIdleSessions();
    // Loads this client's own settings (attribute mapping) again on top of the
    // process-wide Samba configuration; needed after another Samba library has
    // reloaded that configuration. Call with a lease held.
    static void ApplyClientSettings(SMBCCTX* ctx);

private:
    SmbSession();
    ~SmbSession();

    std::mutex mutex_;
    SMBCCTX* ctx_ = nullptr;
    int timeoutMs_;
};

}  // namespace velunor::platform
