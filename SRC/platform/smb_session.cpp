#include "platform/smb_session.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/connection_table.h"
#include "platform/smb_protocol_range.h"
#include "platform/smb_thread_support.h"
#include "platform/worker_connections.h"

namespace velunor::platform {

namespace {
constexpr int kDefaultTimeoutMs = 20000;

// The lease the calling thread holds, innermost first, so the credentials
// callback can find it.
thread_local SmbSession::Lease* currentLease = nullptr;
thread_local WorkerConnections* boundConnections = nullptr;

void CopyOut(const std::string& value, char* buffer, int size) {
    if (size <= 0) return;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", value.c_str());
}

// libsmbclient asks for credentials before nearly every call on a path, and in
// any case right before it sets up a session.
void Authenticate(SMBCCTX* ctx, const char* server, const char* share, char* workgroup, int workgroupLen,
                  char* user, int userLen, char* password, int passwordLen) {
    Credentials creds;
    if (!ConnectionTable::Instance().Find(server ? server : "", share ? share : "", creds)) {
        CopyOut("", user, userLen);
        CopyOut("", password, passwordLen);
    } else {
        std::string name = creds.userName;
        auto sep = name.find_first_of("\\/");
        if (sep != std::string::npos) {
            CopyOut(name.substr(0, sep), workgroup, workgroupLen);
            name = name.substr(sep + 1);
        }
        CopyOut(name, user, userLen);
        CopyOut(creds.password, password, passwordLen);
    }
    SmbSession::BeforeSessionSetUp(ctx, server ? server : "", share ? share : "", workgroup, user);
}

}  // namespace

WorkerConnections::WorkerConnections() : slot_(std::make_unique<SmbContextSlot>()) {}

WorkerConnections::~WorkerConnections() {
    // Only the threads that had these bound wrote the slot, and they have ended.
    if (slot_->ctx) SmbSession::Instance().ReleaseSlot(*slot_);
}

BindWorkerConnections::BindWorkerConnections(WorkerConnections* connections) : previous_(boundConnections) {
    boundConnections = connections;
}

BindWorkerConnections::~BindWorkerConnections() { boundConnections = previous_; }

WorkerConnections* BoundWorkerConnections() { return boundConnections; }

void SmbSession::Gate::Lock(bool exclusive) {
    std::unique_lock lock(mutex_);
    if (exclusive) {
        ++exclusiveWaiting_;
        changed_.wait(lock, [this] { return !exclusive_ && shared_ == 0; });
        --exclusiveWaiting_;
        exclusive_ = true;
    } else {
        changed_.wait(lock, [this] { return !exclusive_ && exclusiveWaiting_ == 0; });
        ++shared_;
    }
}

void SmbSession::Gate::Unlock(bool exclusive) {
    std::lock_guard lock(mutex_);
    if (exclusive) {
        exclusive_ = false;
    } else if (--shared_ != 0) {
        return;
    }
    changed_.notify_all();
}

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
    // Before anything of Samba's runs: its per-thread state is set up on first use.
    threadsSupported_ = InstallSmbThreadFunctions();
    SMBCCTX* ctx = NewContext();
    if (!ctx) return;
    ApplyClientSettings(ctx);
    RestoreSecureProtocolRange(ctx);
    shared_.ctx = ctx;
}

SmbSession::~SmbSession() {
    if (shared_.ctx) smbc_free_context(shared_.ctx, 1);
}

SMBCCTX* SmbSession::NewContext() {
    SMBCCTX* ctx = smbc_new_context();
    if (!ctx) return nullptr;
    smbc_setFunctionAuthDataWithContext(ctx, Authenticate);
    smbc_setOptionUseKerberos(ctx, 0);
    smbc_setOptionFallbackAfterKerberos(ctx, 1);
    smbc_setOptionNoAutoAnonymousLogin(ctx, 1);
    smbc_setOptionUseCCache(ctx, 0);
    smbc_setTimeout(ctx, timeoutMs_);
    if (!smbc_init_context(ctx)) {
        smbc_free_context(ctx, 1);
        return nullptr;
    }
    return ctx;
}

SmbSession::Lease::Lease(SmbSession& session, SmbContextSlot& slot, bool exclusive)
    : ctx(slot.ctx), session_(session), slot_(&slot), exclusive_(exclusive), slotLock_(slot.mutex), outer_(currentLease) {
    currentLease = this;
}

SmbSession::Lease::~Lease() {
    // Session set-up reads the process-wide settings: they are put back while no
    // other session can be set up.
    if (exclusive_ || setUpLock_.owns_lock()) {
        if (settingsDisturbed && ctx) ApplyClientSettings(ctx);
        RestoreSecureProtocolRange(ctx);
    }
    currentLease = outer_;
    if (setUpLock_.owns_lock()) setUpLock_.unlock();
    slotLock_.unlock();
    session_.gate_.Unlock(exclusive_);
}

void SmbSession::Lease::HoldSessionSetUpLock() {
    if (exclusive_ || setUpLock_.owns_lock()) return;
    setUpLock_ = std::unique_lock(session_.setUpMutex_);
}

namespace {
bool HasLiveSession(SMBCCTX* ctx, const char* server, const char* share, const char* workgroup, const char* user) {
    SMBCSRV* cached = smbc_getFunctionGetCachedServer(ctx)(ctx, server, share, workgroup, user);
    return cached && smbc_getFunctionCheckServer(ctx)(ctx, cached) == 0;
}
}  // namespace

void SmbSession::BeforeSessionSetUp(SMBCCTX* ctx, const char* server, const char* share, const char* workgroup,
                                    const char* user) {
    Lease* lease = currentLease;
    if (lease && !lease->exclusive_ && !lease->setUpLock_.owns_lock()) {
        // Live cached sessions are used as they are: nothing process-wide is touched.
        if (HasLiveSession(ctx, server, share, workgroup, user) &&
            (!lease->mayOpenPipe || HasLiveSession(ctx, server, "*IPC$", workgroup, user)))
            return;
        lease->HoldSessionSetUpLock();
    }
    SelectProtocolRangeFor(ctx, server);
}

bool SmbSession::EnsureContext(SmbContextSlot& slot) {
    gate_.Lock(true);
    if (!slot.ctx && !slot.setUpFailed) {
        slot.ctx = NewContext();
        slot.setUpFailed = slot.ctx == nullptr;
        if (slot.ctx) RestoreSecureProtocolRange(slot.ctx);
    }
    const bool ready = slot.ctx != nullptr;
    gate_.Unlock(true);
    return ready;
}

SmbSession::Lease SmbSession::AcquireFor(SmbContextSlot& slot) {
    if (&slot != &shared_ && threadsSupported_) {
        gate_.Lock(false);
        if (slot.ctx) return Lease(*this, slot, false);
        gate_.Unlock(false);
        if (EnsureContext(slot)) {
            gate_.Lock(false);
            return Lease(*this, slot, false);
        }
    }
    gate_.Lock(true);
    return Lease(*this, shared_, true);
}

SmbSession::Lease SmbSession::Acquire() { return AcquireFor(CurrentSlot()); }

SmbSession::Lease SmbSession::AcquireExclusive() { return AcquireFor(shared_); }

SmbContextSlot& SmbSession::CurrentSlot() { return boundConnections ? boundConnections->Slot() : shared_; }

void SmbSession::ReleaseSlot(SmbContextSlot& slot) {
    gate_.Lock(true);
    if (slot.ctx) smbc_free_context(slot.ctx, 1);
    slot.ctx = nullptr;
    gate_.Unlock(true);
}

void SmbSession::SetTimeoutMs(int timeoutMs) {
    auto lease = AcquireExclusive();
    timeoutMs_ = timeoutMs;
    if (lease.ctx) smbc_setTimeout(lease.ctx, timeoutMs);
}

void SmbSession::PurgeIdleSessions() {
    auto lease = AcquireExclusive();
    if (lease.ctx) smbc_getFunctionPurgeCachedServers(lease.ctx)(lease.ctx);
}

}  // namespace velunor::platform
