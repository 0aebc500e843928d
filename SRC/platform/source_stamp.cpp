#include "platform/source_stamp.h"

namespace velunor::platform {

namespace {
// 2400-01-01 00:00 UTC in 100 ns units since 1601, and a range of 2^40 us (about
// 12 days) above it.
constexpr FileTime kFirstStamp = 252139392000000000ULL;
constexpr uint64_t kStampRange = 1ULL << 40;
constexpr FileTime kMicrosecond = 10;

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
    return kFirstStamp + (hash % kStampRange) * kMicrosecond;
}

bool StampTemporaryFile(StorageBackend& backend, const std::string& path, const SourceVersion& version) {
    if (version.fileId == 0) return false;
    FileInfo info;
    if (backend.GetInfo(path, info) != kSuccess) return false;
    FileTimes times = info.times;
    times.creation = 0;  // left as it is
    times.lastAccess = StampOf(version);
    return backend.SetTimes(path, times) == kSuccess;
}

bool HasStampOf(StorageBackend& backend, const std::string& path, const SourceVersion& version) {
    if (version.fileId == 0) return false;
    FileInfo info;
    return backend.GetInfo(path, info) == kSuccess && info.times.lastAccess == StampOf(version);
}

}  // namespace velunor::platform
