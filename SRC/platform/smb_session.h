#pragma once
// The libsmbclient context of the process. Samba's client libraries keep
// process-wide state that no lock of theirs guards (the loaded configuration,
// the charset conversion handles and their talloc tree, the credentials that
// every path call sets up again), so one thread at a time is inside them: every
// call holds a lease on the one context. Copies that must overlap run in worker
// processes of their own (engine/workers/worker_channel.h), each with its own
// context. Sessions are cached per server and share by the context, so a new
// thread never costs a new SMB session, and a share connected again with the
// same account reuses its session: over a link each new session costs tens of
// round trips and the server a new process.
#include <libsmbclient.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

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
    // libsmbclient finds a cached session by server, share and account, not by
    // password: before `userName` on `host` is given a new password, the idle
    // sessions are dropped if that account was handed another one there.
    void ForgetSessionsUnlike(const std::string& host, const std::string& userName, const std::string& password);
    // Called by the authentication callback, under a lease: these credentials
    // were handed out for `server`.
    void NoteHandedOut(const std::string& server, const std::string& userName, const std::string& password);
    // A second context with the same accounts and settings, made on first use, for
    // requests whose refusal would spoil the connection they went over for later ones
    // (a folder's times, see smb_backend.cpp): nothing is ever left open on its
    // connections, so they can always be let go. Call with `lease` held.
    SMBCCTX* SideContext(Lease& lease);
    // Lets the side context's cached sessions go; with a lease held.
    void ForgetSideSessions(Lease& lease);
    // Loads this client's own settings (attribute mapping) again on top of the
    // process-wide Samba configuration; needed after another Samba library has
    // reloaded that configuration. Call with a lease held.
    static void ApplyClientSettings(SMBCCTX* ctx);

private:
    SmbSession();
    ~SmbSession();
    // A context that authenticates from the connection table; null when it cannot be set up.
    static SMBCCTX* NewAccountContext(int timeoutMs);

    std::mutex mutex_;
    SMBCCTX* ctx_ = nullptr;
    SMBCCTX* sideCtx_ = nullptr;  // under mutex_
    // (server, account) -> the password last handed out for it; under mutex_.
    std::map<std::pair<std::string, std::string>, std::string> handedOut_;
    int timeoutMs_;
};

}  // namespace velunor::platform
