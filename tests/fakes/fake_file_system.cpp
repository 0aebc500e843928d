/*
 * Keeps files and folders as entries of one flat sorted map; there is no tree, so parents and
 * children are worked out from the text of the keys. Calls that touch the map hold mutex_ and then
 * use the private helpers, which take no lock themselves. File operations ask for a rule set by
 * FailOn before they look at the entry, so an injected error wins over the real state. AddFolder,
 * AddFile and ReadFile pass those rules by, which lets a test prepare and inspect entries it has
 * made fail. Copy gives up the lock while it reports progress or waits in a stall, so the map can
 * change in the middle of it.
 */
#include "fakes/fake_file_system.h"

#include "platform/side_names.h"

#include <algorithm>
#include <chrono>

#include "platform/path_map.h"
#include "platform/side_names.h"

namespace velunor::platform {

namespace {
// Owns a copy of the entries taken when the listing was opened, so later changes to the file
// system do not show in it, and it needs no lock on it. Rewind replays the same entries.
class FakeListing final : public DirListing {
public:
    explicit FakeListing(std::vector<DirEntry> entries) : entries_(std::move(entries)) {}
    bool Rewind() override {
        next_ = 0;
        return true;
    }
    // At the end, out is left as it was and further calls give kNoMoreFiles again until Rewind.
    ErrorCode Next(DirEntry& out) override {
        if (next_ >= entries_.size()) return kNoMoreFiles;
        out = entries_[next_++];
        return kSuccess;
    }
private:
    std::vector<DirEntry> entries_;
    size_t next_ = 0;
};

// A null flag means the copy cannot be cancelled.
bool Cancelled(const std::atomic<int32_t>* cancel) { return cancel && cancel->load() != 0; }
}  // namespace

FakeFileSystem::FakeFileSystem() = default;

// Trailing slashes are dropped so that "/a/" and "/a" share one entry; the size check keeps "/"
// itself from becoming empty.
std::string FakeFileSystem::Key(const std::string& path) {
    MappedPath m = MapPath(path);
    std::string k = m.kind == PathKind::Smb ? m.url : m.local;
    while (k.size() > 1 && k.back() == '/') k.pop_back();
    return k;
}

std::string FakeFileSystem::Parent(const std::string& key) { return ParentOf(key); }

bool FakeFileSystem::ParentIsFolder(const std::string& key) const {
    std::string parent = Parent(key);
    // An SMB share root ("smb://h/s") and "/" exist implicitly.
    if (parent == "/" || (parent.rfind("smb://", 0) == 0 && std::count(parent.begin(), parent.end(), '/') <= 3))
        return true;
    auto it = nodes_.find(parent);
    return it != nodes_.end() && it->second.directory;
}

// kSuccess is zero, which is why callers can test the result directly in an if. Rules match the
// exact key and do not spread to entries below it.
ErrorCode FakeFileSystem::Failure(FakeOp op, const std::string& key) const {
    auto it = failures_.find({op, key});
    return it == failures_.end() ? kSuccess : it->second;
}

// The directory bit is derived from the node's flag here, and kAttrNormal stands in when no other
// bit is set, so neither needs storing in attributes.
FileInfo FakeFileSystem::InfoOf(const Node& n) {
    FileInfo info;
    info.attributes = n.attributes | (n.directory ? kAttrDirectory : 0);
    if (info.attributes == 0) info.attributes = kAttrNormal;
    info.size = n.directory ? 0 : n.data.size();
    info.times = n.times;
    return info;
}

void FakeFileSystem::AddFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    while (!key.empty() && key != "/" && !(key.rfind("smb://", 0) == 0 && std::count(key.begin(), key.end(), '/') <= 3)) {
        Node& n = nodes_[key];
        n.directory = true;
        key = Parent(key);
    }
}

void FakeFileSystem::AddFile(const std::string& path, const std::string& content, FileTime lastWrite,
                             uint32_t attributes) {
    std::string key = Key(path);
    {
        std::string p = Parent(key);
        std::lock_guard lock(mutex_);
        while (!p.empty() && p != "/" && !(p.rfind("smb://", 0) == 0 && std::count(p.begin(), p.end(), '/') <= 3)) {
            nodes_[p].directory = true;
            p = Parent(p);
        }
        Node& n = nodes_[key];
        n.directory = false;
        n.data = content;
        // These two bits are worked out by InfoOf, so they are kept out of the stored value.
        n.attributes = attributes & ~(kAttrDirectory | kAttrNormal);
        // One time serves for all three and is stored uncut, unlike in SetTimes and Copy, so a
        // test can give a source finer times than precision_.
        n.times = FileTimes{lastWrite, lastWrite, lastWrite};
    }
}

bool FakeFileSystem::ReadFile(const std::string& path, std::string& content) const {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(Key(path));
    // A missing entry or a folder leaves content untouched.
    if (it == nodes_.end() || it->second.directory) return false;
    content = it->second.data;
    return true;
}

void FakeFileSystem::FailOn(FakeOp op, const std::string& path, ErrorCode error) {
    std::lock_guard lock(mutex_);
    if (error == kSuccess) failures_.erase({op, Key(path)});
    else failures_[{op, Key(path)}] = error;
}

// Clears an earlier release, so the next copies stall afresh. A copy already waiting goes by
// stallReleased_ and its cancel flag, not by stall_.
void FakeFileSystem::StallCopies(bool stall) {
    std::lock_guard lock(mutex_);
    stall_ = stall;
    stallReleased_ = false;
}

// The release stays in force: later copies pass without waiting until StallCopies is called again.
void FakeFileSystem::ReleaseStall() {
    std::lock_guard lock(mutex_);
    stallReleased_ = true;
    stallCv_.notify_all();
}

// Sorted by key, with folders included, also those that AddFile made as parents.
std::vector<std::string> FakeFileSystem::AllPaths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [k, n] : nodes_) out.push_back(k);
    return out;
}

std::unique_ptr<DirListing> FakeFileSystem::OpenListing(const std::string& folder, ErrorCode& error) {
    std::lock_guard lock(mutex_);
    std::string key = Key(folder);
    if ((error = Failure(FakeOp::List, key)) != kSuccess) return nullptr;
    // A share root may have no entry, so it may be the end iterator below; both tests check
    // implicitRoot first to avoid reading through it.
    bool implicitRoot = key.rfind("smb://", 0) == 0 && std::count(key.begin(), key.end(), '/') <= 3;
    auto it = nodes_.find(key);
    if (!implicitRoot && it == nodes_.end()) {
        error = ParentIsFolder(key) ? kFileNotFound : kPathNotFound;
        return nullptr;
    }
    if (!implicitRoot && !it->second.directory) {
        error = kPathNotFound;
        return nullptr;
    }
    std::vector<DirEntry> entries;
    DirEntry dot;
    dot.info.attributes = kAttrDirectory;
    dot.name = ".";
    entries.push_back(dot);
    dot.name = "..";
    entries.push_back(dot);
    // The closing slash keeps siblings out: for "/a" the prefix "/a/" matches "/a/b" but not
    // "/ab".
    const std::string prefix = key + "/";
    for (const auto& [k, n] : nodes_) {
        if (k.compare(0, prefix.size(), prefix) != 0) continue;
        std::string rest = k.substr(prefix.size());
        // Direct children only: under "/a", the key "/a/b/c" leaves "b/c", which still holds a
        // slash and is skipped.
        if (rest.empty() || rest.find('/') != std::string::npos) continue;
        DirEntry e;
        e.name = rest;
        e.info = InfoOf(n);
        entries.push_back(e);
    }
    error = kSuccess;
    return std::make_unique<FakeListing>(std::move(entries));
}

// An error injected for GetInfo makes an existing entry look absent here. This and the other
// getters built on GetInfo must not lock mutex_ first, since it is not recursive.
bool FakeFileSystem::Exists(const std::string& path) {
    FileInfo info;
    return GetInfo(path, info) == kSuccess;
}

ErrorCode FakeFileSystem::CreateFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::CreateFolder, key)) return f;
    // An existing file or folder gives the same error, and it is tested before the parent. Unlike
    // AddFolder, this makes a single level.
    if (nodes_.count(key)) return kGenericFailure;
    if (!ParentIsFolder(key)) return kPathNotFound;
    nodes_[key].directory = true;
    return kSuccess;
}

ErrorCode FakeFileSystem::GetInfo(const std::string& path, FileInfo& out) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::GetInfo, key)) return f;
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return ParentIsFolder(key) ? kFileNotFound : kPathNotFound;
    out = InfoOf(it->second);
    return kSuccess;
}

ErrorCode FakeFileSystem::GetAttributes(const std::string& path, uint32_t& attributes) {
    FileInfo info;
    ErrorCode rc = GetInfo(path, info);
    if (rc == kSuccess) attributes = info.attributes;
    return rc;
}

ErrorCode FakeFileSystem::SetAttributes(const std::string& path, uint32_t attributes) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::SetAttributes, key)) return f;
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return kFileNotFound;
    // Bits outside this set are dropped without an error, so a caller can pass back what GetInfo
    // gave, and a file cannot be turned into a folder this way.
    it->second.attributes = attributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive | kAttrEncrypted);
    return kSuccess;
}

ErrorCode FakeFileSystem::GetTimes(const std::string& path, FileTimes& out) {
    FileInfo info;
    ErrorCode rc = GetInfo(path, info);
    if (rc == kSuccess) out = info.times;
    return rc;
}

ErrorCode FakeFileSystem::SetTimes(const std::string& path, const FileTimes& times) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::SetTimes, key)) return f;
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return kFileNotFound;
    // Rounds down to a multiple of precision_, which must not be zero: with 20, a time of 47 is
    // stored as 40.
    auto cut = [this](FileTime t) { return t - t % precision_; };
    it->second.times = FileTimes{cut(times.creation), cut(times.lastAccess), cut(times.lastWrite)};
    return kSuccess;
}

ErrorCode FakeFileSystem::GetSize(const std::string& path, uint64_t& size) {
    FileInfo info;
    ErrorCode rc = GetInfo(path, info);
    if (rc == kSuccess) size = info.size;
    return rc;
}

// Read without the lock, and the header's setters take none either, so precision and chunk size
// must be set before other threads use the object.
FileTime FakeFileSystem::TimePrecision(const std::string&) { return precision_; }

ErrorCode FakeFileSystem::RemoveFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::Remove, key)) return f;
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return kFileNotFound;
    if (it->second.directory || (it->second.attributes & kAttrReadOnly)) return kAccessDenied;
    nodes_.erase(it);
    return kSuccess;
}

ErrorCode FakeFileSystem::RemoveFolder(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::string key = Key(path);
    if (ErrorCode f = Failure(FakeOp::Remove, key)) return f;
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return kFileNotFound;
    if (!it->second.directory) return kAccessDenied;
    const std::string below = key + "\\";
    for (const auto& [name, node] : nodes_)
        if (name.size() > below.size() && name.compare(0, below.size(), below) == 0) return kDirNotEmpty;
    nodes_.erase(it);
    return kSuccess;
}

ErrorCode FakeFileSystem::Copy(const CopyOrder& order, const CopyProgress& progress,
                               const std::atomic<int32_t>* cancel) {
    // Counted before any check, so refused and cancelled copies count too; the counter is atomic
    // because the lock is not yet held.
    ++copyCalls_;
    std::unique_lock lock(mutex_);
    std::string src = Key(order.sourcePath), dst = Key(order.destinationPath);
    // A rule on either end refuses the copy; if both have one, the source's error is returned.
    if (ErrorCode f = Failure(FakeOp::Copy, src)) return f;
    if (ErrorCode f = Failure(FakeOp::Copy, dst)) return f;
    auto s = nodes_.find(src);
    if (s == nodes_.end()) return ParentIsFolder(src) ? kFileNotFound : kPathNotFound;
    if (s->second.directory) return kAccessDenied;
    if (s->second.attributes & kAttrEncrypted) return kEncryptionFailed;
    // Listed otherwise than it is now.
    if (order.sourceInfo && (s->second.data.size() != order.sourceInfo->size ||
                             s->second.times.lastWrite != order.sourceInfo->times.lastWrite))
        return kSourceChanged;
    if (!ParentIsFolder(dst)) return kPathNotFound;
    auto d = nodes_.find(dst);
    if (d != nodes_.end() && (d->second.directory || (d->second.attributes & kAttrReadOnly))) return kAccessDenied;

    // A value, not a reference: the progress callback runs unlocked and may change or remove the
    // source, which would leave the iterator s unusable.
    const Node source_ = s->second;  // the data as it was when the copy began
    uint64_t total = source_.data.size();
    uint64_t copied = 0;
    bool first = true;
    // Runs at least once, so an empty file still reports progress, as 0 of 0. With chunks of 4
    // bytes, 10 bytes are reported as 4, 8 and 10. The chunk size must be above zero for the loop
    // to advance.
    do {
        if (Cancelled(cancel)) return kRequestAborted;
        copied = std::min<uint64_t>(total, copied + chunkBytes_);
        // The callback may call back into this file system, which would deadlock if the mutex were
        // still held.
        lock.unlock();
        if (progress) progress(copied, total);
        lock.lock();
        // Waits in short steps because setting the cancel flag does not notify stallCv_;
        // ReleaseStall does. The wait gives up the lock, so ReleaseStall can get in.
        if (first && stall_) {
            // A stalled network: nothing more arrives until released or cancelled.
            while (!stallReleased_ && !Cancelled(cancel)) stallCv_.wait_for(lock, std::chrono::milliseconds(10));
        }
        first = false;
        // Also catches a cancel set during the last report, so a copy whose bytes have all been
        // counted can still end as aborted.
        if (Cancelled(cancel)) return kRequestAborted;
    } while (copied < total);

    // Whatever an interrupted copy of this file left beside it goes with it.
    const SideNames side = SideNamesOf(dst.substr(dst.rfind('/') + 1), order.sideVariant);
    nodes_.erase(Parent(dst) + "/" + side.temp);
    nodes_.erase(Parent(dst) + "/" + side.aside);
    // Looked up anew, since d may be stale after the unlocked reports. The destination is first
    // written here, so an aborted copy leaves its old content whole.
    Node& out = nodes_[dst];
    out.directory = false;
    out.data = source_.data;
    // Cut as in SetTimes, so a copy's times can be earlier than its source's by less than
    // precision_.
    auto cut = [this](FileTime t) { return t - t % precision_; };
    out.times = FileTimes{cut(source_.times.creation), cut(source_.times.lastAccess), cut(source_.times.lastWrite)};
    out.attributes = source_.attributes;
    return kSuccess;
}

}  // namespace velunor::platform
