// Local POSIX storage. Read-only maps to the absence of every write bit; hidden,
// system, archive and encrypted live in the user extended attribute
// "user.velunor.attrib" (hex text), dropped silently where the file system keeps
// no user attributes. Times are exact (utimensat, nanoseconds); the creation time
// is read from statx where the file system has it and cannot be set.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/storage_backend.h"

namespace velunor::platform {

namespace {
constexpr char kAttrXattr[] = "user.velunor.attrib";
// Applied both when SetAttributes stores and when StoredBits reads, so directory, read-only and
// reparse bits come only from the file mode, whatever the attribute text holds.
constexpr uint32_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive | kAttrEncrypted;

// Owns one descriptor and closes it once; -1 means empty. Copying is deleted because two owners
// would close the same number twice, perhaps after the system had given it to another file.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int Release() { int f = fd_; fd_ = -1; return f; }
    void Reset() { if (fd_ >= 0) ::close(fd_); fd_ = -1; }
private:
    int fd_;
};

FileTime FromTs(const statx_timestamp& ts) { return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

// Any failure reads as no stored bits: attribute missing, not supported, or longer than the
// buffer. The buffer starts zeroed and one byte is held back, so strtoul finds a terminator
// although the attribute is stored without one.
uint32_t StoredBits(int dirfd, const char* path) {
    char buf[32] = {};
    std::string full = path;
    ssize_t n = dirfd == AT_FDCWD ? getxattr(path, kAttrXattr, buf, sizeof buf - 1) : -1;
    if (dirfd != AT_FDCWD) {
        // getxattr has no *at form; /proc/self/fd keeps it relative to the listing.
        std::string p = "/proc/self/fd/" + std::to_string(dirfd) + "/" + full;
        n = getxattr(p.c_str(), kAttrXattr, buf, sizeof buf - 1);
    }
    if (n <= 0) return 0;
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 16)) & kStoredBits;
}

// A symbolic link is reported as itself, a reparse point, never as its target:
// the engine neither enters nor writes through it.
ErrorCode InfoAt(int dirfd, const char* path, FileInfo& out) {
    struct statx sx {};
    // On failure `out` is left untouched, which LocalListing::Next relies on when it fills in a
    // fallback.
    if (statx(dirfd, path, AT_STATX_SYNC_AS_STAT | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return ErrorFromErrno(errno);
    const bool link = S_ISLNK(sx.stx_mode);
    // getxattr follows links, so asking for a link's stored bits would return those of its target.
    uint32_t attrs = link ? kAttrReparsePoint : StoredBits(dirfd, path);
    if (S_ISDIR(sx.stx_mode)) attrs |= kAttrDirectory;
    // One write bit anywhere is enough to count as writable: 0464 is not read-only, 0444 is.
    if ((sx.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attrs |= kAttrReadOnly;
    // Normal stands alone: it is set only when no other bit applies.
    if (attrs == 0) attrs = kAttrNormal;
    out.attributes = attrs;
    out.size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
    out.times.lastWrite = FromTs(sx.stx_mtime);
    out.times.lastAccess = FromTs(sx.stx_atime);
    // The kernel clears STATX_BTIME in the returned mask when the file system has no creation
    // time; 0 then stands for unknown.
    out.times.creation = (sx.stx_mask & STATX_BTIME) ? FromTs(sx.stx_btime) : 0;
    out.fileId = sx.stx_ino;
    return kSuccess;
}

// Owns the DIR stream, and with it the descriptor that dirfd() lends to InfoAt; closedir releases
// both, so that descriptor must not be closed separately.
class LocalListing final : public DirListing {
public:
    explicit LocalListing(DIR* dir) : dir_(dir) {}
    ~LocalListing() override { closedir(dir_); }
    bool Rewind() override {
        rewinddir(dir_);
        return true;
    }
    ErrorCode Next(DirEntry& out) override {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // it has to be cleared before each call.
        errno = 0;
        dirent* e = readdir(dir_);
        if (!e) return errno ? ErrorFromErrno(errno) : kNoMoreFiles;
        // Names pass through as readdir gives them, "." and ".." included.
        out.name = e->d_name;
        out.info = FileInfo{};
        if (InfoAt(dirfd(dir_), e->d_name, out.info) != kSuccess) {
            // Vanished or unreadable entry: still reported, with what the listing knows.
            out.info.attributes = e->d_type == DT_DIR ? kAttrDirectory : kAttrNormal;
        }
        return kSuccess;
    }
private:
    DIR* dir_;
};

class LocalReader final : public ByteReader {
public:
    explicit LocalReader(int fd) : fd_(fd) {}
    int fd() const { return fd_.get(); }
    long long Read(void* buffer, size_t size, ErrorCode& error) override {
        for (;;) {
            ssize_t n = ::read(fd_.get(), buffer, size);
            if (n >= 0) return n;
            if (errno == EINTR) continue;
            error = ErrorFromErrno(errno);
            return -1;
        }
    }
private:
    Fd fd_;
};

class LocalWriter final : public ByteWriter {
public:
    explicit LocalWriter(int fd) : fd_(fd) {}
    // write may accept only part of the buffer, so the loop moves on by what was taken: if 4096 of
    // 10000 bytes go out, the next call offers the remaining 5904. An interrupted call is repeated
    // from the same position.
    ErrorCode Write(const void* buffer, size_t size) override {
        const char* p = static_cast<const char*>(buffer);
        while (size > 0) {
            ssize_t n = ::write(fd_.get(), p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return ErrorFromErrno(errno);
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return kSuccess;
    }
    // Some file systems report a failed write only at close, so a caller that skips this and lets
    // the destructor close never learns of it. The descriptor is released first, so a failed close
    // is not tried again on a number that may already be reused; a second Close returns success.
    ErrorCode Close() override {
        int fd = fd_.Release();
        if (fd < 0) return kSuccess;
        return ::close(fd) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
private:
    Fd fd_;
};

class Local final : public StorageBackend {
public:
    std::unique_ptr<DirListing> OpenListing(const std::string& p, ErrorCode& error) override {
        DIR* dir = opendir(p.c_str());
        if (!dir) {
            error = ErrorFromErrno(errno);
            return nullptr;
        }
        error = kSuccess;
        return std::make_unique<LocalListing>(dir);
    }
    ErrorCode CreateFolder(const std::string& p) override {
        return ::mkdir(p.c_str(), 0777) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
    ErrorCode GetInfo(const std::string& p, FileInfo& out) override { return InfoAt(AT_FDCWD, p.c_str(), out); }
    ErrorCode SetAttributes(const std::string& p, uint32_t attributes) override {
        struct stat st {};
        if (::stat(p.c_str(), &st) != 0) return ErrorFromErrno(errno);
        mode_t mode = st.st_mode & 07777;
        if (attributes & kAttrReadOnly) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
        else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) mode |= S_IWUSR;
        if (mode != (st.st_mode & 07777) && ::chmod(p.c_str(), mode) != 0) return ErrorFromErrno(errno);
        uint32_t stored = attributes & kStoredBits;
        if (stored) {
            char buf[16];
            int n = std::snprintf(buf, sizeof buf, "%x", stored);
            if (setxattr(p.c_str(), kAttrXattr, buf, static_cast<size_t>(n), 0) != 0 && errno != ENOTSUP)
                return ErrorFromErrno(errno);
        } else if (removexattr(p.c_str(), kAttrXattr) != 0 && errno != ENODATA && errno != ENOTSUP) {
            return ErrorFromErrno(errno);
        }
        return kSuccess;
    }
    ErrorCode GetTimes(const std::string& p, FileTimes& out) override {
        FileInfo info;
        ErrorCode rc = GetInfo(p, info);
        if (rc == kSuccess) out = info.times;
        return rc;
    }
    ErrorCode SetTimes(const std::string& p, const FileTimes& times) override {
        timespec ts[2];
        int64_t s, ns;
        UnixFromFileTime(times.lastAccess, s, ns);
        ts[0] = {static_cast<time_t>(s), static_cast<long>(ns)};
        UnixFromFileTime(times.lastWrite, s, ns);
        ts[1] = {static_cast<time_t>(s), static_cast<long>(ns)};
        return utimensat(AT_FDCWD, p.c_str(), ts, 0) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
    FileTime TimePrecision() const override { return 1; }
    ErrorCode Remove(const std::string& p) override {
        return ::unlink(p.c_str()) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
    ErrorCode RemoveFolder(const std::string& p) override {
        return ::rmdir(p.c_str()) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
    ErrorCode OpenRead(const std::string& p, std::unique_ptr<ByteReader>& out) override {
        int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return ErrorFromErrno(errno);
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        out = std::make_unique<LocalReader>(fd);
        return kSuccess;
    }
    ErrorCode CreateNew(const std::string& p, std::unique_ptr<ByteWriter>& out) override {
        int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return ErrorFromErrno(errno);
        out = std::make_unique<LocalWriter>(fd);
        return kSuccess;
    }
    bool CanResume() const override { return true; }
    ErrorCode OpenReadFrom(const std::string& p, uint64_t offset, std::unique_ptr<ByteReader>& out) override {
        std::unique_ptr<ByteReader> reader;
        ErrorCode rc = OpenRead(p, reader);
        if (rc != kSuccess) return rc;
        if (::lseek(static_cast<LocalReader&>(*reader).fd(), static_cast<off_t>(offset), SEEK_SET) < 0)
            return ErrorFromErrno(errno);
        out = std::move(reader);
        return kSuccess;
    }
    ErrorCode OpenToAppend(const std::string& p, uint64_t size, std::unique_ptr<ByteWriter>& out) override {
        Fd fd(::open(p.c_str(), O_WRONLY | O_CLOEXEC));
        if (fd.get() < 0) return ErrorFromErrno(errno);
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return ErrorFromErrno(errno);
        if (static_cast<uint64_t>(st.st_size) < size) return kGenericFailure;
        if (static_cast<uint64_t>(st.st_size) > size && ::ftruncate(fd.get(), static_cast<off_t>(size)) != 0)
            return ErrorFromErrno(errno);
        if (::lseek(fd.get(), static_cast<off_t>(size), SEEK_SET) < 0) return ErrorFromErrno(errno);
        out = std::make_unique<LocalWriter>(fd.Release());
        return kSuccess;
    }
    ErrorCode RenameReplace(const std::string& from, const std::string& to) override {
        return ::rename(from.c_str(), to.c_str()) == 0 ? kSuccess : ErrorFromErrno(errno);
    }
    bool ReplacesInOneStep() const override { return true; }
    bool NamesIgnoreCase() const override { return false; }
};
}  // namespace

StorageBackend& LocalBackend() {
    // Built on the first call, which C++ makes thread-safe. The object has no fields, so all
    // callers can share it.
    static Local backend;
    return backend;
}

}  // namespace velunor::platform
