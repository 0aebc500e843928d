#include "platform/source_stamp.h"

#include <memory>

#include "platform/path_map.h"

namespace velunor::platform {

namespace {
// 2400-01-01 00:00 UTC in 100 ns units since 1601, and a range of 2^30 s (34
// years, inside what ext4 keeps) above it.
constexpr FileTime kFirstStamp = 252139392000000000ULL;
constexpr uint64_t kStampRange = 1ULL << 30;
constexpr FileTime kSecond = 10000000;

uint64_t Fnv1a(uint64_t hash, uint64_t value) {
    for (int i = 0; i < 8; ++i) hash = (hash ^ ((value >> (8 * i)) & 0xff)) * 1099511628211ULL;
    return hash;
}
}  // namespace

SourceVersion VersionOf(const FileInfo& info) { return {info.size, info.times.lastWrite, info.fileId}; }

FileTime StampOf(const SourceVersion& version) {
    uint64_t hash = 14695981039346656037ULL;
    hash = Fnv1a(hash, version.size);
    hash = Fnv1a(hash, version.lastWrite);
    hash = Fnv1a(hash, version.fileId);
    return kFirstStamp + (hash % kStampRange) * kSecond;
}

bool StampTemporaryFile(StorageBackend& backend, const std::string& path, const SourceVersion& version,
                        bool withCreationTime) {
    if (version.fileId == 0) return false;
    FileInfo info;
    if (backend.GetInfo(path, info) != kSuccess) return false;
    FileTimes times = info.times;
    times.creation = withCreationTime ? StampOf(version) : 0;  // 0: left as it is
    times.lastAccess = StampOf(version);
    return backend.SetTimes(path, times) == kSuccess;
}

namespace {
// The creation time of the file at `path` as a listing of its folder gives it:
// an SMB share tells it no other way.
bool ListedCreationTime(StorageBackend& backend, const std::string& path, FileTime& out) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    const std::string name = path.substr(slash + 1);
    ErrorCode rc = kSuccess;
    std::unique_ptr<DirListing> listing = backend.OpenListing(path.substr(0, slash), rc);
    if (!listing) return false;
    DirEntry entry;
    while (listing->Next(entry) == kSuccess) {
        // A URL holds the name percent-encoded; a local path as it is.
        if (entry.name == name || EncodeUrlPath(entry.name) == name) {
            out = entry.info.times.creation;
            return true;
        }
    }
    return false;
}
}  // namespace

bool HasStampOf(StorageBackend& backend, const std::string& path, const SourceVersion& version) {
    if (version.fileId == 0) return false;
    const FileTime stamp = StampOf(version);
    FileInfo info;
    if (backend.GetInfo(path, info) != kSuccess) return false;
    if (info.times.lastAccess == stamp) return true;
    FileTime created = 0;
    return ListedCreationTime(backend, path, created) && created == stamp;
}

}  // namespace velunor::platform
