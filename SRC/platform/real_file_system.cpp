#include "platform/real_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "platform/path_map.h"
#include "platform/rate_limit.h"
#include "platform/reconnect.h"
#include "platform/resume_point.h"
#include "platform/side_names.h"
#include "platform/storage_backend.h"

namespace velunor::platform {

namespace {
constexpr int64_t kEpochDifference = 11644473600LL;  // 1601-01-01 to 1970-01-01, seconds
}  // namespace

FileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds) {
    int64_t units = (seconds + kEpochDifference) * 10000000LL + nanoseconds / 100;
    return units < 0 ? 0 : static_cast<FileTime>(units);
}

void UnixFromFileTime(FileTime t, int64_t& seconds, int64_t& nanoseconds) {
    seconds = static_cast<int64_t>(t / 10000000ULL) - kEpochDifference;
    nanoseconds = static_cast<int64_t>(t % 10000000ULL) * 100;
}

namespace {

struct Target {
    StorageBackend* backend;
    MappedPath mapped;
    const std::string& Name() const { return mapped.kind == PathKind::Smb ? mapped.url : mapped.local; }
    // Whose outage a failed request waits for; empty for a local path.
    const std::string& Host() const { return mapped.host; }
};

// A temporary file in the destination folder; removed unless released.
class TempFile {
public:
    TempFile(StorageBackend& backend, std::string name) : backend_(backend), name_(std::move(name)) {}
    ~TempFile() {
        if (!name_.empty()) backend_.Remove(name_);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Name() const { return name_; }
    void Release() { name_.clear(); }
private:
    StorageBackend& backend_;
    std::string name_;
};

// The two side names of a copy, as paths beside its destination.
struct SidePaths {
    std::string temp;
    std::string aside;
};

SidePaths SidePathsOf(const std::string& destination, uint32_t variant) {
    const std::string parent = ParentOf(destination);
    const SideNames names = SideNamesOf(destination.substr(destination.rfind('/') + 1), variant);
    return {parent + "/" + names.temp, parent + "/" + names.aside};
}

bool Cancelled(const std::atomic<int32_t>* cancel) { return cancel && cancel->load() != 0; }

// 100 ms doubling to 1.6 s: about 3 s in all.
constexpr std::chrono::milliseconds kFirstLeftoverPause{100};
constexpr std::chrono::milliseconds kLastLeftoverPause{1600};

class Real final : public FileSystem {
public:
    Real(StorageBackend& local, StorageBackend& smb) : local_(local), smb_(smb) {}

    // Every request of a run waits for its connection to come back (reconnect.h).
    std::unique_ptr<DirListing> OpenListing(const std::string& folder, ErrorCode& error) override {
        Target t = Resolve(folder);
        std::unique_ptr<DirListing> listing;
        error = WithReconnect(t.Host(), [&] {
            ErrorCode rc = kSuccess;
            listing = t.backend->OpenListing(t.Name(), rc);
            return listing ? kSuccess : rc;
        });
        return listing;
    }
    bool Exists(const std::string& path) override {
        FileInfo info;
        return GetInfo(path, info) == kSuccess;
    }
    ErrorCode CreateFolder(const std::string& path) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->CreateFolder(t.Name()); });
    }
    ErrorCode GetInfo(const std::string& path, FileInfo& out) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->GetInfo(t.Name(), out); });
    }
    ErrorCode GetAttributes(const std::string& path, uint32_t& attributes) override {
        FileInfo info;
        ErrorCode rc = GetInfo(path, info);
        if (rc == kSuccess) attributes = info.attributes;
        return rc;
    }
    ErrorCode SetAttributes(const std::string& path, uint32_t attributes) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->SetAttributes(t.Name(), attributes); });
    }
    ErrorCode GetTimes(const std::string& path, FileTimes& out) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->GetTimes(t.Name(), out); });
    }
    ErrorCode SetTimes(const std::string& path, const FileTimes& times) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->SetTimes(t.Name(), times); });
    }
    ErrorCode GetSize(const std::string& path, uint64_t& size) override {
        FileInfo info;
        ErrorCode rc = GetInfo(path, info);
        if (rc == kSuccess) size = info.size;
        return rc;
    }
    ErrorCode OpenRead(const std::string& path, std::unique_ptr<ByteReader>& out) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] { return t.backend->OpenRead(t.Name(), out); });
    }
    FileTime TimePrecision(const std::string& path) override { return Resolve(path).backend->TimePrecision(); }
    bool NamesIgnoreCase(const std::string& path) override { return Resolve(path).backend->NamesIgnoreCase(); }
    ErrorCode RemoveFile(const std::string& path) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] {
            FileInfo info;
            ErrorCode rc = t.backend->GetInfo(t.Name(), info);
            if (rc != kSuccess) return rc;
            if (info.attributes & (kAttrReadOnly | kAttrDirectory)) return kAccessDenied;
            return t.backend->Remove(t.Name());
        });
    }

    ErrorCode RemoveFolder(const std::string& path) override {
        Target t = Resolve(path);
        return WithReconnect(t.Host(), [&] {
            FileInfo info;
            ErrorCode rc = t.backend->GetInfo(t.Name(), info);
            if (rc != kSuccess) return rc;
            // A link is never a folder to remove: its target is not ours.
            if (!(info.attributes & kAttrDirectory) || (info.attributes & kAttrReparsePoint)) return kAccessDenied;
            return t.backend->RemoveFolder(t.Name());
        });
    }

    ErrorCode Copy(const CopyOrder& order, const CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        CopyStep failedStep = CopyStep::Unknown;
        return CopyTellingStep(order, progress, cancel, failedStep);
    }

    ErrorCode CopyTellingStep(const CopyOrder& order, const CopyProgress& progress,
                              const std::atomic<int32_t>* cancel, CopyStep& failedStep) override {
        bool first = true;
        CutOffCopy cut;
        // A copy needs both ends; their outage is timed as one.
        const std::string source = Resolve(order.sourcePath).Host();
        const std::string destination = Resolve(order.destinationPath).Host();
        const std::string ends = source.empty() && destination.empty() ? std::string() : source + "|" + destination;
        // Each try tells its own step; the last one's stands.
        const ErrorCode rc = WithReconnect(
            ends,
            [&] {
                failedStep = CopyStep::Unknown;
                if (first) {
                    first = false;
                    return CopyOnce(order, progress, cancel, failedStep, cut);
                }
                // What the destination was before the connection went is not what it
                // is now: an interrupted replace may have put the old copy aside.
                CopyOrder again = order;
                again.destination = DestinationState();
                return CopyOnce(again, progress, cancel, failedStep, cut);
            },
            cancel);
        if (rc == kSuccess) failedStep = CopyStep::Unknown;
        // Kept for a connection that did not come back in time (or a stop while
        // waiting for it): gone as any failed copy's temporary file is.
        if (cut.kept) DropKept(order, cut);
        return rc;
    }

private:
    // One try of the copy. `step` is set before each step, so a failure leaves it
    // naming the step that failed. A try that loses its connection while the data
    // moves keeps its temporary file in `cut` for the next try to go on from.
    ErrorCode CopyOnce(const CopyOrder& order, const CopyProgress& progress, const std::atomic<int32_t>* cancel,
                       CopyStep& step, CutOffCopy& cut) {
        Target src = Resolve(order.sourcePath);
        Target dst = Resolve(order.destinationPath);
        const FileInfo* known = order.sourceInfo ? &*order.sourceInfo : nullptr;
        FileInfo srcInfo;
        ErrorCode rc = kSuccess;
        step = CopyStep::Read;
        if (known) {
            srcInfo = *known;
        } else {
            rc = src.backend->GetInfo(src.Name(), srcInfo);
            if (rc != kSuccess) return rc;
        }
        if (srcInfo.attributes & kAttrDirectory) return kAccessDenied;
        if (srcInfo.attributes & kAttrEncrypted) return kEncryptionFailed;
        FileInfo dstInfo;
        bool dstExists = false;
        if (order.destination.Known()) {
            dstExists = order.destination.File().has_value();
            if (dstExists) dstInfo = *order.destination.File();
        } else {
            dstExists = dst.backend->GetInfo(dst.Name(), dstInfo) == kSuccess;
        }
        if (dstExists && Unreplaceable(dstInfo)) {
            step = CopyStep::Rename;
            return kAccessDenied;
        }
        FileTimes srcTimes = srcInfo.times;
        if (!known) {
            rc = src.backend->GetTimes(src.Name(), srcTimes);
            if (rc != kSuccess) return rc;
        }

        std::unique_ptr<ByteReader> reader;
        rc = src.backend->OpenRead(src.Name(), reader);
        if (rc != kSuccess) return rc;
        const SidePaths side = SidePathsOf(dst.Name(), order.sideVariant);
        const ResumeEnds ends{*src.backend, src.Name(), *dst.backend, side.temp};
        const bool resumable = Resumable(srcInfo.size, *src.backend, *dst.backend);
        const CutOffCopy lastTry = cut;
        ++cut.tries;
        if (!lastTry.kept && resumable) cut.began = VersionOf(srcInfo);
        std::unique_ptr<ByteWriter> writer;
        step = CopyStep::Create;
        // A file that goes on over a cut-off keeps its temporary file: never in place.
        const bool inPlace = order.destination.ClearForNewFile() && !resumable &&
                             CreateInPlace(*dst.backend, dst.Name(), writer, dstExists, dstInfo, rc);
        if (rc != kSuccess) return rc;
        if (dstExists && Unreplaceable(dstInfo)) {
            step = CopyStep::Rename;
            return kAccessDenied;
        }
        if (!inPlace) rc = dst.backend->CreateNew(side.temp, writer);
        // Left by an interrupted copy of this file: never anyone else's data.
        const bool leftover = rc == kFileExists;
        uint64_t copied = 0;
        if (leftover) {
            // Another run's file is looked at by the first try; a later one goes on
            // only from what the try before kept. A leftover of a try that kept
            // nothing (a server restarted just as the copy began) is replaced as
            // ever: a server just started again may still hold it for a moment.
            step = CopyStep::Leftover;
            rc = kSuccess;
            if (lastTry.kept || lastTry.tries == 0) rc = ContinueLeftover(ends, srcInfo, lastTry, reader, writer, copied);
            if (rc == kSuccess && copied == 0) rc = ReplaceLeftover(*dst.backend, side.temp, writer, cancel, step);
        }
        if (rc != kSuccess) return rc;
        // Continued or made anew: from here this try owns the temporary file.
        cut.kept = false;
        // Until the data is complete and checked, the file in place is no more
        // than a temporary file under the final name: it goes on any failure.
        TempFile temp(*dst.backend, inPlace ? dst.Name() : side.temp);
        // Unstamped, the data is still continued within this run, not by another.
        if (resumable && copied == 0) StampSource(ends, srcInfo);
        // What the temporary file already holds counts as copied, as it would
        // have, had the copy not been cut off.
        if (copied > 0 && progress) progress(copied, srcInfo.size);

        rc = MoveData(*reader, *writer, srcInfo.size, copied, progress, cancel, step);
        step = rc == kSuccess ? CopyStep::Write : step;
        ErrorCode closeRc = writer->Close();
        if (rc == kSuccess) rc = closeRc;
        // Kept over a connection that went away. A server that stopped answering
        // may yet go on with a write of ours it holds, and the watchdog abandons
        // a copy stuck on it: its temporary file goes at once, as does a stopped one's.
        const bool stoppedAnswering = reader->StoppedAnswering() || writer->StoppedAnswering();
        if (rc != kSuccess && resumable && copied > 0 && IsConnectionFailure(rc) && !stoppedAnswering &&
            !Cancelled(cancel)) {
            temp.Release();
            cut.kept = true;
            cut.confirmed = copied;
        }
        // On failure the temporary file goes first: closing a source whose server
        // stopped answering waits for the request time-out.
        if (rc != kSuccess) return rc;
        reader.reset();
        if (Cancelled(cancel)) return kRequestAborted;
        step = CopyStep::Read;
        rc = SourceUnchanged(src, srcInfo);
        if (rc != kSuccess) return rc;

        if (!inPlace) {
            step = CopyStep::Rename;
            rc = PutInPlace(*dst.backend, side, dst.Name(), dstExists, leftover);
            // A destination restarted under the copy may count the dead connection's handle
            // open a moment longer, as with a leftover's removal: on the continued temporary
            // file, or on what an earlier try left under the final name when its removal
            // lost the connection too. After a cut-off the rename is tried again for a few seconds.
            const bool afterACutOff = leftover || lastTry.tries > 0;
            for (auto pause = kFirstLeftoverPause;
                 afterACutOff && rc == kSharingViolation && pause <= kLastLeftoverPause; pause *= 2) {
                if (Cancelled(cancel)) return kRequestAborted;
                std::this_thread::sleep_for(pause);
                rc = PutInPlace(*dst.backend, side, dst.Name(), dstExists, leftover);
            }
            if (rc != kSuccess) return rc;
        }
        temp.Release();
        step = CopyStep::Times;
        return dst.backend->SetTimesAndAttributes(dst.Name(), srcTimes, srcInfo.attributes);
    }

    // Removes what the last try kept for the next one, which will not come.
    void DropKept(const CopyOrder& order, CutOffCopy& cut) {
        Target dst = Resolve(order.destinationPath);
        const SidePaths side = SidePathsOf(dst.Name(), order.sideVariant);
        dst.backend->Remove(side.temp);
        cut.kept = false;
    }

    Target Resolve(const std::string& path) const {
        MappedPath m = MapPath(path);
        StorageBackend* b = m.kind == PathKind::Smb ? &smb_ : &local_;
        return Target{b, std::move(m)};
    }

    // A link where the file should be is neither replaced nor written through.
    static bool Unreplaceable(const FileInfo& there) {
        return (there.attributes & (kAttrReadOnly | kAttrDirectory | kAttrReparsePoint)) != 0;
    }

    // A new file is written under its own name, created only if that name is free
    // (a create that fails when it exists), which spares the rename. Left there by a
    // killed run, it is not taken for complete: its times are the server's, not the
    // source's, until the last step. True when created; false, with what is there
    // now in `exists`/`there`, when the name was taken meanwhile (the copy then goes
    // through the temporary file as over any old copy); `rc` tells any other failure.
    static bool CreateInPlace(StorageBackend& backend, const std::string& destination,
                              std::unique_ptr<ByteWriter>& writer, bool& exists, FileInfo& there, ErrorCode& rc) {
        rc = backend.CreateNew(destination, writer);
        if (rc == kSuccess) return true;
        if (rc != kFileExists) return false;
        rc = kSuccess;
        exists = backend.GetInfo(destination, there) == kSuccess;
        return false;
    }

    // A server that restarted under a copy counts the file that copy had open as
    // open for a moment longer, until it has found the old connection dead: a
    // delete refused for sharing is tried again for a few seconds.
    static ErrorCode RemoveLeftover(StorageBackend& backend, const std::string& path,
                                    const std::atomic<int32_t>* cancel) {
        ErrorCode rc = backend.Remove(path);
        for (auto pause = kFirstLeftoverPause; rc == kSharingViolation && pause <= kLastLeftoverPause; pause *= 2) {
            if (Cancelled(cancel)) return kRequestAborted;
            std::this_thread::sleep_for(pause);
            rc = backend.Remove(path);
        }
        return rc;
    }

    // Removes the leftover temporary file and creates it anew. Held open with delete
    // sharing by a connection the restarted server has not yet found dead, the file is
    // only marked for deletion and its name stays taken until that handle goes: the
    // create is tried again as the delete is, for a few seconds.
    static ErrorCode ReplaceLeftover(StorageBackend& backend, const std::string& path,
                                     std::unique_ptr<ByteWriter>& writer, const std::atomic<int32_t>* cancel,
                                     CopyStep& step) {
        for (auto pause = kFirstLeftoverPause;; pause *= 2) {
            step = CopyStep::Leftover;
            ErrorCode rc = RemoveLeftover(backend, path, cancel);
            if (rc != kSuccess && rc != kFileNotFound) return rc;
            step = CopyStep::Create;
            rc = backend.CreateNew(path, writer);
            if (rc != kFileExists || pause > kLastLeftoverPause) return rc;
            if (Cancelled(cancel)) return kRequestAborted;
            std::this_thread::sleep_for(pause);
        }
    }

    // One more look at the source once its data has moved: a file written to
    // meanwhile would give a copy of mixed old and new bytes under the old time.
    // Asked by name once the file is closed: while it is open, Samba answers
    // with the last-write time it had when opened, whatever was written since.
    static ErrorCode SourceUnchanged(const Target& src, const FileInfo& listed) {
        FileInfo now;
        ErrorCode rc = src.backend->GetInfo(src.Name(), now);
        if (rc != kSuccess) return rc;
        if (now.size != listed.size || now.times.lastWrite != listed.times.lastWrite) return kSourceChanged;
        return kSuccess;
    }

    // Renames the complete temporary file to the destination. Where the storage
    // cannot replace in one step, the old copy is first renamed aside and only
    // removed once the new one is in place; if that fails it is put back.
    static ErrorCode PutInPlace(StorageBackend& backend, const SidePaths& side, const std::string& destination,
                                bool destinationExists, bool leftover) {
        if (backend.ReplacesInOneStep()) return backend.RenameReplace(side.temp, destination);
        if (!destinationExists) {
            ErrorCode rc = backend.RenameReplace(side.temp, destination);
            // An interrupted replace may have left the old copy aside.
            if (rc == kSuccess && leftover) backend.Remove(side.aside);
            return rc;
        }
        FileInfo stale;
        if (backend.GetInfo(side.aside, stale) == kSuccess) {
            // From an interrupted replace; the destination holds a complete copy.
            ErrorCode rc = backend.Remove(side.aside);
            if (rc != kSuccess) return rc;
            if (backend.GetInfo(side.aside, stale) == kSuccess) return kAccessDenied;  // still held open
        }
        // Refused (for instance while another client holds the file open without
        // delete sharing): the old copy stays as it is and the file is an error.
        ErrorCode rc = backend.RenameReplace(destination, side.aside);
        if (rc != kSuccess) return rc;
        rc = backend.RenameReplace(side.temp, destination);
        if (rc != kSuccess) {
            backend.RenameReplace(side.aside, destination);
            return rc;
        }
        // Removed now, or, while another client holds it open, when that client
        // closes it; a name still taken then is cleared by the next replace.
        backend.Remove(side.aside);
        return kSuccess;
    }

    // Moves exactly `total` bytes: never more, so a device or a file that grows
    // cannot fill the destination; fewer means the source shrank. Progress is
    // told after every read and every write, so a slow but steady transfer is
    // never taken for a stalled one.
    // `step` says which of the two was under way when it fails.
    // `copied` comes in as the bytes already at the destination (a copy that goes
    // on) and goes out as those written, also on a failure.
    static ErrorCode MoveData(ByteReader& reader, ByteWriter& writer, uint64_t total, uint64_t& copied,
                              const CopyProgress& progress, const std::atomic<int32_t>* cancel, CopyStep& step) {
        // Small files get a small buffer: most of a share is small files.
        const size_t bufferSize =
            static_cast<size_t>(std::clamp<uint64_t>(total + 1, 64 * 1024, kCopyChunkBytes));
        std::unique_ptr<char[]> buffer(new char[bufferSize]);
        while (copied < total) {
            if (Cancelled(cancel)) return kRequestAborted;
            const size_t want = AwaitReadBudget(std::min<uint64_t>(bufferSize, total - copied), cancel);
            ErrorCode readRc = kSuccess;
            step = CopyStep::Read;
            long long n = reader.Read(buffer.get(), want, readRc);
            if (n < 0) return readRc;
            if (n == 0) return kSourceChanged;
            if (progress) progress(copied, total);
            if (Cancelled(cancel)) return kRequestAborted;
            step = CopyStep::Write;
            ErrorCode rc = writer.Write(buffer.get(), static_cast<size_t>(n));
            if (rc != kSuccess) return rc;
            copied += static_cast<uint64_t>(n);
            if (progress) progress(copied, total);
        }
        if (copied == 0 && progress) progress(0, 0);
        return kSuccess;
    }

    StorageBackend& local_;
    StorageBackend& smb_;
};

}  // namespace

FileSystem& RealFileSystem() {
    static Real fs(LocalBackend(), SmbBackend());
    return fs;
}

std::unique_ptr<FileSystem> FileSystemOver(StorageBackend& local, StorageBackend& smb) {
    return std::make_unique<Real>(local, smb);
}

}  // namespace velunor::platform
