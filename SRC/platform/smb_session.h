#pragma once
// The libsmbclient contexts of the process. Samba's client libraries keep
// process-wide state, so:
// - a thread with no worker connections bound uses the shared context, with no
//   other thread inside libsmbclient meanwhile (an exclusive lease);
// - a worker thread uses a context of its own, beside other workers (a shared
//   lease); a session it sets up is set up while no other is, because session
//   set-up reads and writes process-wide settings;
// - contexts are created and freed under an exclusive lease.
// Sessions are cached per server and share by each context, so a new thread on
// the same context never costs a new SMB session.
#include <libsmbclient.h>

#include <condition_variable>
#include <mutex>

namespace velunor::platform {

struct SmbContextSlot {
    std::mutex mutex;
    SMBCCTX* ctx = nullptr;
    bool setUpFailed = false;
};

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
        // own settings are loaded again when the lease ends. Exclusive leases only.
        bool settingsDisturbed = false;
        // Set before a call that may also open the server's IPC$ share (descriptor
        // reads and writes turn names and SIDs into each other over it): that
        // connection is set up without a credentials callback.
        bool mayOpenPipe = false;
        // The slot whose context this lease lends.
        SmbContextSlot& Slot() const { return *slot_; }

    private:
        friend class SmbSession;
        Lease(SmbSession& session, SmbContextSlot& slot, bool exclusive);
        // A session is about to be set up under this lease.
        void HoldSessionSetUpLock();

        SmbSession& session_;
        SmbContextSlot* slot_;
        bool exclusive_;
        std::unique_lock<std::mutex> slotLock_;
        std::unique_lock<std::mutex> setUpLock_;
        Lease* outer_;
    };

    static SmbSession& Instance();
    // The calling thread's context: its worker connections', else the shared one.
    Lease Acquire();
    // The shared context while no other thread is inside libsmbclient: for work
    // that creates other Samba contexts or clients.
    Lease AcquireExclusive();
    // The context that `slot` holds (files and listings keep the one they were
    // opened with).
    Lease AcquireFor(SmbContextSlot& slot);
    // The slot that Acquire() would use on the calling thread.
    SmbContextSlot& CurrentSlot();
    // Per-request time-out of every client context, also used for connecting.
    void SetTimeoutMs(int timeoutMs);
    // Drops the shared context's cached sessions without open files, so the next
    // call authenticates again from the connection table.
    void PurgeIdleSessions();
    // Loads this client's own settings (attribute mapping) again on top of the
    // process-wide Samba configuration; needed after another Samba library has
    // reloaded that configuration. Call with an exclusive lease held.
    static void ApplyClientSettings(SMBCCTX* ctx);
    // Frees the context of a worker's slot, under an exclusive lease.
    void ReleaseSlot(SmbContextSlot& slot);
    // Called by the credentials callback just before libsmbclient may set up a
    // session with `server`.
    static void BeforeSessionSetUp(SMBCCTX* ctx, const char* server, const char* share, const char* workgroup,
                                   const char* user);

private:
    // Many holders in shared mode or one in exclusive mode; a waiting exclusive
    // holder goes before new shared ones, so a busy set of workers cannot keep it
    // out.
    class Gate {
    public:
        void Lock(bool exclusive);
        void Unlock(bool exclusive);

    private:
        std::mutex mutex_;
        std::condition_variable changed_;
        int shared_ = 0;
        int exclusiveWaiting_ = 0;
        bool exclusive_ = false;
    };

    SmbSession();
    ~SmbSession();
    SMBCCTX* NewContext();
    bool EnsureContext(SmbContextSlot& slot);

    Gate gate_;
    std::mutex setUpMutex_;
    SmbContextSlot shared_;
    bool threadsSupported_ = false;
    int timeoutMs_;
};

}  // namespace velunor::platform
