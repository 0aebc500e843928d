// SMB storage through the process's libsmbclient context, one lease per call.
//
// What libsmbclient 4.17 allows and how it is used here:
// - smbc_readdirplus2 gives every entry's attributes, size and times in 100 ns,
//   so a listing needs no stat per entry.
// - smbc_stat gives times in 100 ns and the attributes folded into the mode bits
//   (no write bit: read-only; user x: archive; group x: system; other x: hidden);
//   for a folder those bits mean nothing, so a folder reads as 0x10 only.
// - Times: "system.dos_attr.*" (under the full time names the session sets)
//   writes the creation time, and with it every other time in whole seconds, as
//   the server reported them in a stat it makes first; smbc_utimes keeps
//   microseconds but resets the attributes to normal; smbc_chmod sets
//   read-only/archive/hidden/system (with the client mapping loaded by
//   SmbSession) and leaves times alone. So times are written as: dos_attr
//   (creation time, whole seconds) -> utimes (access and last-write,
//   microseconds) -> chmod (attributes back, only when any are set). A
//   last-write time therefore holds whole microseconds. A file whose access and
//   last-write times are whole seconds, and that has attributes, takes one dos_attr
//   write with every time and the attributes. A folder's times are written the same
//   way as a normal file's, and no attributes put back: a folder's are not carried.
// - dos_attr cannot leave a time as it is: it writes the times of its stat where the
//   value names none, 0 is 1970, and a time at or before 1601 goes out as 1601 and
//   100 ns, never as the protocol's 0 for "unchanged". So utimes cannot come first,
//   and a file with attributes and finer times pays for the chmod.
// - Once a server refuses one such write, libsmbclient writes times on that connection
//   only through a file it opens for writing from then on, which a folder never is: the
//   refused folder, and every later one on that connection, fail with EISDIR, and why
//   the server refused is not told. The process's connection to a destination holds the
//   run's claim file open and so cannot be let go for a fresh one: folders' times are
//   written through a context of their own (SmbSession::SideContext), whose connection
//   is let go after each refusal.
#include <fcntl.h>
#include <libsmbclient.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/smb_attribute_server.h"
#include "platform/smb_session.h"
#include "platform/storage_backend.h"

namespace velunor::platform {

namespace {

int LastErrno() { return errno ? errno : EACCES; }

uint32_t AttributesFromMode(mode_t mode) {
    if (S_ISDIR(mode)) return kAttrDirectory;
    uint32_t attrs = 0;
    if (!(mode & S_IWUSR)) attrs |= kAttrReadOnly;
    if (mode & S_IXUSR) attrs |= kAttrArchive;
    if (mode & S_IXGRP) attrs |= kAttrSystem;
    if (mode & S_IXOTH) attrs |= kAttrHidden;
    return attrs ? attrs : kAttrNormal;
}

mode_t ModeFromAttributes(uint32_t attrs) {
    mode_t mode = 0444;
    if (!(attrs & kAttrReadOnly)) mode |= 0200;
    if (attrs & kAttrArchive) mode |= 0100;
    if (attrs & kAttrSystem) mode |= 0010;
    if (attrs & kAttrHidden) mode |= 0001;
    return mode;
}

FileTime FromTs(const timespec& ts) { return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec); }

class SmbListing final : public DirListing {
public:
    explicit SmbListing(SMBCFILE* dir) : dir_(dir) {}
    ~SmbListing() override {
        auto lease = SmbSession::Instance().Acquire();
        if (lease.ctx) smbc_getFunctionClosedir(lease.ctx)(lease.ctx, dir_);
    }
    // libsmbclient holds the whole listing from the start: going back asks nothing.
    bool Rewind() override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx || smbc_getFunctionLseekdir(lease.ctx)(lease.ctx, dir_, 0) != 0) return false;
        position_ = 0;
        return true;
    }
    ErrorCode Next(DirEntry& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        if (!foldersKnown_ && !LearnFolders(lease.ctx)) return kGenericFailure;
        // Only a folder's server number is wanted (to tell a loop), and asking for
        // it costs libsmbclient a parse of the whole path and a look through its
        // settings: with 100 files a folder that was most of a listing's time.
        const bool folder = position_ < folders_.size() && folders_[position_];
        struct stat st {};
        errno = 0;
        const libsmb_file_info* fi = folder ? smbc_getFunctionReaddirPlus2(lease.ctx)(lease.ctx, dir_, &st)
                                            : smbc_getFunctionReaddirPlus(lease.ctx)(lease.ctx, dir_);
        if (!fi) return errno && errno != ENOENT ? ErrorFromErrno(errno) : kNoMoreFiles;
        ++position_;
        out.name = fi->name ? fi->name : "";
        out.info.attributes = fi->attrs ? fi->attrs : kAttrNormal;
        out.info.size = (fi->attrs & kAttrDirectory) ? 0 : fi->size;
        out.info.times.creation = FromTs(fi->btime_ts);
        out.info.times.lastAccess = FromTs(fi->atime_ts);
        out.info.times.lastWrite = FromTs(fi->mtime_ts);
        // The server's inode number: a folder reached through a link to "." or a
        // parent shows its target's number.
        out.info.fileId = folder ? st.st_ino : 0;
        return kSuccess;
    }
private:
    // One cheap look over the entries libsmbclient already holds, noting which are
    // folders, then back to the first.
    bool LearnFolders(SMBCCTX* ctx) {
        auto readPlus = smbc_getFunctionReaddirPlus(ctx);
        while (const libsmb_file_info* fi = readPlus(ctx, dir_)) folders_.push_back((fi->attrs & kAttrDirectory) != 0);
        foldersKnown_ = true;
        return smbc_getFunctionLseekdir(ctx)(ctx, dir_, 0) == 0;
    }

    SMBCFILE* dir_;
    std::vector<bool> folders_;
    bool foldersKnown_ = false;
    size_t position_ = 0;
};

class SmbReader final : public ByteReader {
public:
    explicit SmbReader(SMBCFILE* f) : file_(f) {}
    ~SmbReader() override {
        auto lease = SmbSession::Instance().Acquire();
        if (lease.ctx) smbc_getFunctionClose(lease.ctx)(lease.ctx, file_);
    }
    long long Read(void* buffer, size_t size, ErrorCode& error) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) { error = kGenericFailure; return -1; }
        ssize_t n = smbc_getFunctionRead(lease.ctx)(lease.ctx, file_, buffer, size);
        timedOut_ = n < 0 && errno == ETIMEDOUT;
        if (n < 0) error = ErrorFromErrno(LastErrno());
        return n;
    }
    bool StoppedAnswering() const override { return timedOut_; }
    SMBCFILE* file() const { return file_; }
private:
    SMBCFILE* file_;
    bool timedOut_ = false;
};

class SmbWriter final : public ByteWriter {
public:
    explicit SmbWriter(SMBCFILE* f) : file_(f) {}
    ~SmbWriter() override { Close(); }
    ErrorCode Write(const void* buffer, size_t size) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        const char* p = static_cast<const char*>(buffer);
        while (size > 0) {
            ssize_t n = smbc_getFunctionWrite(lease.ctx)(lease.ctx, file_, p, size);
            timedOut_ = n <= 0 && errno == ETIMEDOUT;
            if (n <= 0) return ErrorFromErrno(LastErrno());
            p += n;
            size -= static_cast<size_t>(n);
        }
        return kSuccess;
    }
    ErrorCode Close() override {
        if (!file_) return kSuccess;
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        int rc = smbc_getFunctionClose(lease.ctx)(lease.ctx, file_);
        file_ = nullptr;
        timedOut_ = rc != 0 && errno == ETIMEDOUT;
        return rc == 0 ? kSuccess : ErrorFromErrno(LastErrno());
    }
    bool StoppedAnswering() const override { return timedOut_; }
private:
    SMBCFILE* file_;
    bool timedOut_ = false;
};

class Smb final : public StorageBackend {
public:
    std::unique_ptr<DirListing> OpenListing(const std::string& url, ErrorCode& error) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) { error = kGenericFailure; return nullptr; }
        SMBCFILE* dir = smbc_getFunctionOpendir(lease.ctx)(lease.ctx, url.c_str());
        if (!dir) {
            error = ErrorFromErrno(LastErrno());
            return nullptr;
        }
        error = kSuccess;
        return std::make_unique<SmbListing>(dir);
    }
    ErrorCode CreateFolder(const std::string& url) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        return smbc_getFunctionMkdir(lease.ctx)(lease.ctx, url.c_str(), 0777) == 0 ? kSuccess
                                                                                     : ErrorFromErrno(LastErrno());
    }
    ErrorCode GetInfo(const std::string& url, FileInfo& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        struct stat st {};
        if (smbc_getFunctionStat(lease.ctx)(lease.ctx, url.c_str(), &st) != 0) return ErrorFromErrno(LastErrno());
        out.attributes = AttributesFromMode(st.st_mode);
        out.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        out.times.lastWrite = FromTs(st.st_mtim);
        out.times.lastAccess = FromTs(st.st_atim);
        out.times.creation = 0;
        out.fileId = st.st_ino;
        return kSuccess;
    }
    ErrorCode SetAttributes(const std::string& url, uint32_t attributes) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        return Chmod(lease.ctx, url, attributes);
    }
    ErrorCode GetTimes(const std::string& url, FileTimes& out) override {
        FileInfo info;
        ErrorCode rc = GetInfo(url, info);
        if (rc != kSuccess) return rc;
        // No creation time: libsmbclient's "system.dos_attr.create_time" reports the
        // last-write time over SMB2, and only a listing of the folder tells the real one.
        out = info.times;
        return kSuccess;
    }
    ErrorCode SetTimes(const std::string& url, const FileTimes& times) override {
        FileInfo info;
        ErrorCode rc = GetInfo(url, info);
        if (rc != kSuccess) return rc;
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        if (!(info.attributes & kAttrDirectory)) return WriteTimes(lease.ctx, url, times, info.attributes);
        // A folder's go through the side context, whose connection is let go after a
        // refusal (see the top of this file), so the next folder's go through a fresh one.
        SmbSession& session = SmbSession::Instance();
        SMBCCTX* side = session.SideContext(lease);
        if (!side) return kGenericFailure;
        rc = WriteTimes(side, url, times, info.attributes);
        if (rc == kSuccess || errno != EISDIR) return rc;
        session.ForgetSideSessions(lease);
        return kFolderTimesRefused;
    }
    ErrorCode SetTimesAndAttributes(const std::string& url, const FileTimes& times, uint32_t attributes) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        return WriteTimes(lease.ctx, url, times, attributes & ~kAttrDirectory);
    }
    FileTime TimePrecision() const override { return 10; }
    ErrorCode Remove(const std::string& url) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        return smbc_getFunctionUnlink(lease.ctx)(lease.ctx, url.c_str()) == 0 ? kSuccess
                                                                                : ErrorFromErrno(LastErrno());
    }
    ErrorCode RemoveFolder(const std::string& url) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        return smbc_getFunctionRmdir(lease.ctx)(lease.ctx, url.c_str()) == 0 ? kSuccess
                                                                               : ErrorFromErrno(LastErrno());
    }
    ErrorCode OpenRead(const std::string& url, std::unique_ptr<ByteReader>& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        SMBCFILE* f = smbc_getFunctionOpen(lease.ctx)(lease.ctx, url.c_str(), O_RDONLY, 0);
        if (!f) return ErrorFromErrno(LastErrno());
        out = std::make_unique<SmbReader>(f);
        return kSuccess;
    }
    ErrorCode CreateNew(const std::string& url, std::unique_ptr<ByteWriter>& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        SMBCFILE* f = smbc_getFunctionOpen(lease.ctx)(lease.ctx, url.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (!f) return ErrorFromErrno(LastErrno());
        out = std::make_unique<SmbWriter>(f);
        return kSuccess;
    }
    bool CanResume() const override { return true; }
    ErrorCode OpenReadFrom(const std::string& url, uint64_t offset, std::unique_ptr<ByteReader>& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        SMBCFILE* f = smbc_getFunctionOpen(lease.ctx)(lease.ctx, url.c_str(), O_RDONLY, 0);
        if (!f) return ErrorFromErrno(LastErrno());
        // Only moves the client's position: no request.
        if (smbc_getFunctionLseek(lease.ctx)(lease.ctx, f, static_cast<off_t>(offset), SEEK_SET) < 0)
            return CloseAfterFailure(lease.ctx, f);
        out = std::make_unique<SmbReader>(f);
        return kSuccess;
    }
    ErrorCode OpenToAppend(const std::string& url, uint64_t size, std::unique_ptr<ByteWriter>& out) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        // Read access too: a handle for writing alone may not ask the file's size.
        SMBCFILE* f = smbc_getFunctionOpen(lease.ctx)(lease.ctx, url.c_str(), O_RDWR, 0);
        if (!f) return ErrorFromErrno(LastErrno());
        struct stat st {};
        if (smbc_getFunctionFstat(lease.ctx)(lease.ctx, f, &st) != 0) return CloseAfterFailure(lease.ctx, f);
        const off_t end = st.st_size;
        if (static_cast<uint64_t>(end) < size) {
            smbc_getFunctionClose(lease.ctx)(lease.ctx, f);
            return kGenericFailure;
        }
        if (static_cast<uint64_t>(end) > size &&
            smbc_getFunctionFtruncate(lease.ctx)(lease.ctx, f, static_cast<off_t>(size)) != 0)
            return CloseAfterFailure(lease.ctx, f);
        if (smbc_getFunctionLseek(lease.ctx)(lease.ctx, f, static_cast<off_t>(size), SEEK_SET) < 0)
            return CloseAfterFailure(lease.ctx, f);
        out = std::make_unique<SmbWriter>(f);
        return kSuccess;
    }
    ErrorCode RenameReplace(const std::string& from, const std::string& to) override {
        auto lease = SmbSession::Instance().Acquire();
        if (!lease.ctx) return kGenericFailure;
        // Over an existing `to`, libsmbclient unlinks it and renames again.
        return smbc_getFunctionRename(lease.ctx)(lease.ctx, from.c_str(), lease.ctx, to.c_str()) == 0
                   ? kSuccess
                   : ErrorFromErrno(LastErrno());
    }
    bool ReplacesInOneStep() const override { return false; }
    bool NamesIgnoreCase() const override { return true; }

private:
    // The failure's code, read before the close can change errno.
    static ErrorCode CloseAfterFailure(SMBCCTX* ctx, SMBCFILE* f) {
        const ErrorCode rc = ErrorFromErrno(LastErrno());
        smbc_getFunctionClose(ctx)(ctx, f);
        return rc;
    }
    // See the top of this file for why these calls in this order.
    static ErrorCode WriteTimes(SMBCCTX* ctx, const std::string& url, const FileTimes& times, uint32_t attributes) {
        int64_t seconds, ns;
        timeval tv[2];
        UnixFromFileTime(times.lastAccess, seconds, ns);
        tv[0] = {static_cast<time_t>(seconds), static_cast<suseconds_t>(ns / 1000)};
        UnixFromFileTime(times.lastWrite, seconds, ns);
        tv[1] = {static_cast<time_t>(seconds), static_cast<suseconds_t>(ns / 1000)};
        if (times.creation != 0 && WholeSeconds(times) && CarriedAttributes(attributes) != 0)
            return WriteWholeSecondTimes(ctx, url, times, CarriedAttributes(attributes));
        if (times.creation != 0) {
            UnixFromFileTime(times.creation, seconds, ns);
            char value[64];
            // A folder's attributes are named: left out, libsmbclient sends the folder's
            // mode bits as them, which the server refuses.
            int n = std::snprintf(value, sizeof value, "%sCREATE_TIME:%lld",
                                  (attributes & kAttrDirectory) ? "MODE:0x10," : "", static_cast<long long>(seconds));
            errno = 0;
            // Over the share's own connection: no second one to IPC$ for it.
            const DosAttributeWrite write(ctx);
            if (smbc_getFunctionSetxattr(ctx)(ctx, url.c_str(), "system.dos_attr.*", value, static_cast<size_t>(n),
                                              0) != 0)
                return ErrorFromErrno(LastErrno());
        }
        errno = 0;
        if (smbc_getFunctionUtimes(ctx)(ctx, url.c_str(), tv) != 0) return ErrorFromErrno(LastErrno());
        // utimes left the file normal: only other attributes need a write.
        if (attributes & kAttrDirectory) return kSuccess;
        if (!(attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive))) return kSuccess;
        return Chmod(ctx, url, attributes);
    }

    // The attributes a file's time write carries; none for a folder.
    static uint32_t CarriedAttributes(uint32_t attributes) {
        if (attributes & kAttrDirectory) return 0;
        return attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive);
    }

    static bool WholeSeconds(const FileTimes& times) {
        constexpr FileTime kSecond = 10000000;
        return times.lastAccess % kSecond == 0 && times.lastWrite % kSecond == 0;
    }

    // Times that are whole seconds (as from FAT, HFS+ or a zip) lose nothing in
    // dos_attr, which writes every time and the attributes at once: 6 requests where
    // dos_attr, utimes and chmod take 9. Only with attributes to set: dos_attr cannot
    // clear them, and a new file has the archive bit until utimes clears it.
    static ErrorCode WriteWholeSecondTimes(SMBCCTX* ctx, const std::string& url, const FileTimes& times,
                                           uint32_t attributes) {
        int64_t created, accessed, written, ns;
        UnixFromFileTime(times.creation, created, ns);
        UnixFromFileTime(times.lastAccess, accessed, ns);
        UnixFromFileTime(times.lastWrite, written, ns);
        char value[128];
        const int n = std::snprintf(value, sizeof value, "MODE:0x%x,CREATE_TIME:%lld,ACCESS_TIME:%lld,WRITE_TIME:%lld",
                                    static_cast<unsigned>(attributes), static_cast<long long>(created),
                                    static_cast<long long>(accessed), static_cast<long long>(written));
        errno = 0;
        const DosAttributeWrite write(ctx);
        return smbc_getFunctionSetxattr(ctx)(ctx, url.c_str(), "system.dos_attr.*", value, static_cast<size_t>(n), 0) ==
                       0
                   ? kSuccess
                   : ErrorFromErrno(LastErrno());
    }

    static ErrorCode Chmod(SMBCCTX* ctx, const std::string& url, uint32_t attributes) {
        // smbc_chmod writes hidden, system and archive only under the client
        // mapping; the leases of whatever reloads Samba's configuration put it back.
        errno = 0;
        return smbc_getFunctionChmod(ctx)(ctx, url.c_str(), ModeFromAttributes(attributes)) == 0
                   ? kSuccess
                   : ErrorFromErrno(LastErrno());
    }
};

}  // namespace

StorageBackend& SmbBackend() {
    static Smb backend;
    return backend;
}

}  // namespace velunor::platform
