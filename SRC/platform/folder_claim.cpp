#include "platform/folder_claim.h"

#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_map.h"
#include "platform/smb_session.h"

namespace velunor::platform {

namespace {

constexpr size_t kMaxClaimText = 4096;

std::string ClaimPathIn(const std::string& mappedFolder) {
    if (!mappedFolder.empty() && mappedFolder.back() == '/') return mappedFolder + kClaimFileName;
    return mappedFolder + "/" + kClaimFileName;
}

// ---- local folder: an open-file-description lock, which no other descriptor shares

flock WholeFileLock(short type) {
    flock lock{};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

std::string ReadLocalText(int fd) {
    char buffer[kMaxClaimText];
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class LocalClaim final : public FolderClaim {
public:
    LocalClaim(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~LocalClaim() override {
        // Removed while still locked: a run that opens the name afterwards finds a new file.
        ::unlink(path_.c_str());
        ::close(fd_);
    }

private:
    int fd_;
    std::string path_;
};

bool SameFile(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

ClaimState ClaimLocal(const std::string& path, const std::string& ownText, std::unique_ptr<FolderClaim>& out,
                      std::string& holderText) {
    // A run letting go removes the file between another's open and its lock: that one
    // then locks a file no longer in the folder, and opens the name again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return ClaimState::Failed;
        flock lock = WholeFileLock(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const bool held = errno == EAGAIN || errno == EACCES;
            if (held) holderText = ReadLocalText(fd);
            ::close(fd);
            return held ? ClaimState::Held : ClaimState::Failed;
        }
        if (!SameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        if (::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, ownText.data(), ownText.size(), 0) != static_cast<ssize_t>(ownText.size())) {
            // The lock still stands: only the words for a second run are missing.
        }
        out = std::make_unique<LocalClaim>(fd, path);
        return ClaimState::Taken;
    }
    return ClaimState::Failed;
}

ClaimState LookLocal(const std::string& path, std::string& holderText) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ClaimState::Taken : ClaimState::Failed;
    flock lock = WholeFileLock(F_WRLCK);
    ClaimState state = ClaimState::Failed;
    if (::fcntl(fd, F_OFD_GETLK, &lock) == 0) {
        state = lock.l_type == F_UNLCK ? ClaimState::Taken : ClaimState::Held;
        if (state == ClaimState::Held) holderText = ReadLocalText(fd);
    }
    ::close(fd);
    return state;
}

// ---- share: an open that lets others read the file but not write it. The share mode
// is an option of the context, so it is set around this one open only.

SMBCFILE* OpenWithShareMode(SMBCCTX* ctx, const std::string& url, int flags, smbc_share_mode mode) {
    const smbc_share_mode before = smbc_getOptionOpenShareMode(ctx);
    smbc_setOptionOpenShareMode(ctx, mode);
    errno = 0;
    SMBCFILE* f = smbc_getFunctionOpen(ctx)(ctx, url.c_str(), flags, 0666);
    const int err = errno;
    smbc_setOptionOpenShareMode(ctx, before);
    errno = err;
    return f;
}

// What the holder wrote, read with an open that lets the holder keep writing.
std::string ReadShareText(SMBCCTX* ctx, const std::string& url) {
    SMBCFILE* f = OpenWithShareMode(ctx, url, O_RDONLY, SMBC_SHAREMODE_DENY_NONE);
    if (!f) return {};
    char buffer[kMaxClaimText];
    const ssize_t n = smbc_getFunctionRead(ctx)(ctx, f, buffer, sizeof buffer);
    smbc_getFunctionClose(ctx)(ctx, f);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

class ShareClaim final : public FolderClaim {
public:
    ShareClaim(SMBCFILE* file, std::string url) : file_(file), url_(std::move(url)) {}
    ~ShareClaim() override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return;
        smbc_getFunctionClose(lease.ctx)(lease.ctx, file_);
        // Fails harmlessly when another run has opened it in between: it is that run's now.
        smbc_getFunctionUnlink(lease.ctx)(lease.ctx, url_.c_str());
    }

private:
    SMBCFILE* file_;
    std::string url_;
};

ClaimState ClaimShare(const std::string& url, const std::string& ownText, std::unique_ptr<FolderClaim>& out,
                      std::string& holderText) {
    auto lease = SmbSession::Instance().Acquire();
    if (!lease.ctx) return ClaimState::Failed;
    SMBCFILE* f = OpenWithShareMode(lease.ctx, url, O_RDWR | O_CREAT | O_TRUNC, SMBC_SHAREMODE_DENY_WRITE);
    if (!f) {
        if (errno != EBUSY) return ClaimState::Failed;
        holderText = ReadShareText(lease.ctx, url);
        return ClaimState::Held;
    }
    smbc_getFunctionWrite(lease.ctx)(lease.ctx, f, ownText.data(), ownText.size());
    out = std::make_unique<ShareClaim>(f, url);
    return ClaimState::Taken;
}

ClaimState LookAtShare(const std::string& url, std::string& holderText) {
    auto lease = SmbSession::Instance().Acquire();
    if (!lease.ctx) return ClaimState::Failed;
    // Reading while denying writes conflicts with exactly the holder's open.
    SMBCFILE* f = OpenWithShareMode(lease.ctx, url, O_RDONLY, SMBC_SHAREMODE_DENY_WRITE);
    if (f) {
        smbc_getFunctionClose(lease.ctx)(lease.ctx, f);
        return ClaimState::Taken;
    }
    if (errno == ENOENT) return ClaimState::Taken;
    if (errno != EBUSY) return ClaimState::Failed;
    holderText = ReadShareText(lease.ctx, url);
    return ClaimState::Held;
}

}  // namespace

ClaimState ClaimFolder(const std::string& folder, const std::string& ownText, std::unique_ptr<FolderClaim>& out,
                       std::string& holderText) {
    const MappedPath mapped = MapPath(folder);
    if (mapped.kind == PathKind::Smb) {
        if (mapped.url.empty()) return ClaimState::Failed;
        return ClaimShare(ClaimPathIn(mapped.url), ownText, out, holderText);
    }
    return ClaimLocal(ClaimPathIn(mapped.local), ownText, out, holderText);
}

ClaimState LookAtClaim(const std::string& folder, std::string& holderText) {
    const MappedPath mapped = MapPath(folder);
    if (mapped.kind == PathKind::Smb) {
        if (mapped.url.empty()) return ClaimState::Failed;
        return LookAtShare(ClaimPathIn(mapped.url), holderText);
    }
    return LookLocal(ClaimPathIn(mapped.local), holderText);
}

}  // namespace velunor::platform
