#pragma once
// Where a copy cut off part way goes on instead of starting again: after the
// bytes its temporary file holds, once they are shown to be the start of the
// source as it is now. Within a run the copy itself knows what it wrote; across
// runs only the stamp in the temporary file tells (source_stamp.h).
// Whatever cannot be shown sends the copy back to the first byte.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/source_stamp.h"
#include "platform/storage_backend.h"

namespace velunor::platform {

// Smaller files are copied again whole: a copy from the start costs them little.
inline constexpr uint64_t kResumeMinBytes = 64ull << 20;
// How much of the data before the join is compared between the two ends.
inline constexpr uint64_t kSeamBytes = 1ull << 20;

// True when a copy of `sourceSize` bytes between these storages keeps what it
// needs to go on later (a stamp, a temporary file kept over a lost connection).
bool Resumable(uint64_t sourceSize, const StorageBackend& source, const StorageBackend& destination);

// What one copy knows of its temporary file from one try to the next in a run.
struct CutOffCopy {
    bool kept = false;       // the last try lost its connection and kept the file
    SourceVersion began;     // the source when the copy began (size and last-write time count)
    uint64_t confirmed = 0;  // bytes whose writes the destination confirmed
    uint32_t tries = 0;      // begun so far
};

// The two ends of a copy about to go on from a temporary file.
struct ResumeEnds {
    StorageBackend& source;
    std::string sourceName;
    StorageBackend& destination;
    std::string temp;  // the temporary file
};

// Sets `kept` to how many bytes of the leftover temporary file the copy keeps,
// with `reader` opened on the source and `writer` on the temporary file just
// after them; to 0 (nothing opened) when the copy must start again. `listed` is
// what the copy takes the source to be. A look at either end that fails (a
// server just started again may not answer the first requests) fails the try,
// to be tried again as any request is.
ErrorCode ContinueLeftover(const ResumeEnds& ends, const FileInfo& listed, const CutOffCopy& cut,
                           std::unique_ptr<ByteReader>& reader, std::unique_ptr<ByteWriter>& writer,
                           uint64_t& kept);

// Stamps the temporary file of a copy that starts from its first byte with the
// source's version; false when it could not be (a later run then starts over).
bool StampSource(const ResumeEnds& ends, const FileInfo& listed);

}  // namespace velunor::platform
