#include "platform/resume_point.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/real_file_system.h"

namespace velunor::platform {

namespace {

bool SameSizeAndTime(const FileInfo& a, const FileInfo& b) {
    return a.size == b.size && a.times.lastWrite == b.times.lastWrite;
}

// Reads exactly `size` bytes; false on a failure or an end before them.
bool ReadExactly(ByteReader& reader, char* buffer, size_t size) {
    while (size > 0) {
        ErrorCode rc = kSuccess;
        const long long n = reader.Read(buffer, size, rc);
        if (n <= 0) return false;
        buffer += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Opens both ends at `size` once the bytes before it agree: the join of the
// kept data and the new is then between two pieces of one version.
bool OpenAtSeam(const ResumeEnds& ends, uint64_t size, std::unique_ptr<ByteReader>& reader,
                std::unique_ptr<ByteWriter>& writer) {
    const uint64_t seam = std::min(size, kSeamBytes);
    std::unique_ptr<ByteReader> fromSource;
    std::unique_ptr<ByteReader> fromTemp;
    if (ends.source.OpenReadFrom(ends.sourceName, size - seam, fromSource) != kSuccess) return false;
    if (ends.destination.OpenReadFrom(ends.temp, size - seam, fromTemp) != kSuccess) return false;
    std::vector<char> theirs(seam), ours(seam);
    if (!ReadExactly(*fromSource, theirs.data(), theirs.size())) return false;
    if (!ReadExactly(*fromTemp, ours.data(), ours.size())) return false;
    fromTemp.reset();
    if (theirs != ours) return false;
    if (ends.destination.OpenToAppend(ends.temp, size, writer) != kSuccess) return false;
    reader = std::move(fromSource);  // now at `size`
    return true;
}

// How many of the bytes `held` in the temporary file may be kept, the source
// being `now` (as listed); 0: none.
uint64_t ResumableBytes(const ResumeEnds& ends, const FileInfo& now, const FileInfo& held, const CutOffCopy& cut) {
    if (held.size == 0 || held.size > now.size) return 0;
    uint64_t keep = held.size;
    if (cut.kept) {
        if (now.size != cut.began.size || now.times.lastWrite != cut.began.lastWrite) return 0;
        // Only confirmed bytes are kept. One write more may have arrived without
        // its answer (a server that died between the two): it is cut off again.
        // Anything longer was written by someone else.
        if (held.size > cut.confirmed + kCopyChunkBytes) return 0;
        keep = std::min(held.size, cut.confirmed);
        if (keep == 0) return 0;
    } else {
        // From another run, or another try whose end nobody saw: only data of
        // the version the source is now goes on.
        if (!HasStampOf(ends.destination, ends.temp, VersionOf(now))) return 0;
    }
    return keep;
}

}  // namespace

bool Resumable(uint64_t sourceSize, const StorageBackend& source, const StorageBackend& destination) {
    return sourceSize >= kResumeMinBytes && source.CanResume() && destination.CanResume();
}

ErrorCode ContinueLeftover(const ResumeEnds& ends, const FileInfo& listed, const CutOffCopy& cut,
                           std::unique_ptr<ByteReader>& reader, std::unique_ptr<ByteWriter>& writer,
                           uint64_t& kept) {
    kept = 0;
    if (!Resumable(listed.size, ends.source, ends.destination)) return kSuccess;
    FileInfo now;
    ErrorCode rc = ends.source.GetInfo(ends.sourceName, now);
    if (rc != kSuccess) return rc;
    if (!SameSizeAndTime(now, listed)) return kSuccess;
    FileInfo held;
    rc = ends.destination.GetInfo(ends.temp, held);
    if (rc == kFileNotFound) return kSuccess;
    if (rc != kSuccess) return rc;
    kept = ResumableBytes(ends, now, held, cut);
    if (kept > 0 && !OpenAtSeam(ends, kept, reader, writer)) kept = 0;
    return kSuccess;
}

bool StampSource(const ResumeEnds& ends, const FileInfo& listed) {
    // The listing tells no file id: asked of the file itself.
    FileInfo now;
    if (ends.source.GetInfo(ends.sourceName, now) != kSuccess || !SameSizeAndTime(now, listed)) return false;
    // The copy's times, written over the temporary file's once it is complete,
    // replace a creation time only where the source's is known.
    return StampTemporaryFile(ends.destination, ends.temp, VersionOf(now), listed.times.creation != 0);
}

}  // namespace velunor::platform
