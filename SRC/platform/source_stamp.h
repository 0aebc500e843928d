#pragma once
// Which version of the source a large copy's temporary file holds data of, kept
// in the temporary file itself: its creation and last-access times, both set to
// a stamp made from the source's size, last-write time and file id before the
// first byte of data is written. The times copied onto the finished file replace
// both, and no further name appears beside the destination. A later run
// continues the data only while the source still gives the same stamp
// (resume_point.h).
//
// Either time found holding the stamp will do: a local folder keeps the access
// time (a creation time cannot be written there), while Samba sets a file's
// access time to "now" when it brings the last-write time up to date a moment
// after the first write, and keeps the creation time, which only a listing of
// the folder tells.
//
// The stamps lie in the 25th century, on whole seconds (what Samba keeps of a
// creation time written): no real time is one, and an access time that is never
// older than a day does not move when the file is read on a relatime mount.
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

// Stamps the temporary file at `path`; false when it could not be. The creation
// time only `withCreationTime`: the finished copy keeps the temporary file's
// creation time where the source's is not known.
bool StampTemporaryFile(StorageBackend& backend, const std::string& path, const SourceVersion& version,
                        bool withCreationTime);
// True when the file at `path` carries the stamp of `version` (one look at the
// file and, where its access time does not hold it, one listing of its folder).
bool HasStampOf(StorageBackend& backend, const std::string& path, const SourceVersion& version);

}  // namespace velunor::platform
