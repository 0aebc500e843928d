#pragma once
// Which version of the source a large copy's temporary file holds data of, kept
// in the temporary file itself: its last-access time, set to a stamp made from
// the source's size, last-write time and file id before the first byte of data
// is written. Nothing reads that time of a temporary file, writing data leaves
// it alone, and the times copied onto the finished file replace it; no further
// name appears beside the destination. A later run continues the data only
// while the source still gives the same stamp (resume_point.h).
//
// The stamps lie in the 25th century, on whole microseconds (what every storage
// here keeps of a time): no real access time is one, and none is ever older than
// a day, so reading the file does not move it on a relatime mount.
#include <cstdint>

#include "platform/file_system.h"
#include "platform/storage_backend.h"

namespace velunor::platform {

struct SourceVersion {
    uint64_t size = 0;
    FileTime lastWrite = 0;
    uint64_t fileId = 0;  // 0 where the server tells none: then nothing is stamped
    bool operator==(const SourceVersion&) const = default;
};

SourceVersion VersionOf(const FileInfo& info);

// The last-access time that stands for `version`.
FileTime StampOf(const SourceVersion& version);

// Stamps the temporary file at `path`; false when it could not be.
bool StampTemporaryFile(StorageBackend& backend, const std::string& path, const SourceVersion& version);
// True when the file at `path` carries the stamp of `version`.
bool HasStampOf(StorageBackend& backend, const std::string& path, const SourceVersion& version);

}  // namespace velunor::platform
