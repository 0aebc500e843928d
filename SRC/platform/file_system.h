#pragma once
// The file-system service the engine uses, on paths in the engine's Windows form
// ("\\?\UNC\host\share\a" for SMB, "\\?\/srv/x" or "/srv/x" for local folders).
// Every operation returns an ErrorCode (0 success); none throws.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/error_codes.h"

namespace velunor::platform {

// Attribute bits as the engine knows them.
inline constexpr uint32_t kAttrReadOnly = 0x1;
inline constexpr uint32_t kAttrHidden = 0x2;
inline constexpr uint32_t kAttrSystem = 0x4;
inline constexpr uint32_t kAttrDirectory = 0x10;
inline constexpr uint32_t kAttrArchive = 0x20;
inline constexpr uint32_t kAttrNormal = 0x80;  // reported when no other bit is set
// A symbolic link, junction or other reparse point; never entered or written through.
inline constexpr uint32_t kAttrReparsePoint = 0x400;
inline constexpr uint32_t kAttrEncrypted = 0x4000;

// FILETIME: 100 ns units since 1601-01-01 UTC.
using FileTime = uint64_t;

struct FileTimes {
    FileTime creation = 0;
    FileTime lastAccess = 0;
    FileTime lastWrite = 0;
};

struct FileInfo {
    uint32_t attributes = 0;
    uint64_t size = 0;
    FileTimes times;  // creation may be 0 where it is not cheap to read
    // Identifies the object behind the name on its server (inode number); two
    // names of one folder give the same value. 0 where nothing tells it.
    uint64_t fileId = 0;
};

struct DirEntry {
    std::string name;
    FileInfo info;  // attributes always; size and times where the listing gives them
    bool IsDirectory() const { return (info.attributes & kAttrDirectory) != 0; }
};

// One open folder listing (FindFirst/FindNext); released by its destructor.
class DirListing {
public:
    virtual ~DirListing() = default;
    // Next entry ("." and ".." included, as the server returns them). Returns 0
    // with `out` filled, kNoMoreFiles (18) at the end, or another code on failure.
    virtual ErrorCode Next(DirEntry& out) = 0;
    // Starts again at the first entry without asking the server again; false
    // where the listing cannot (the caller then opens a new one).
    virtual bool Rewind() { return false; }
};

// What is known of a copy's destination: nothing (the copy looks itself), or
// what a look just before found there, a file or none.
class DestinationState {
public:
    // Nothing known.
    DestinationState() = default;
    // Known: `file` is what is there, empty when no file is.
    static DestinationState Seen(std::optional<FileInfo> file) {
        DestinationState state;
        state.known_ = true;
        state.file_ = std::move(file);
        return state;
    }
    static DestinationState Absent() { return Seen(std::nullopt); }
    static DestinationState Present(const FileInfo& file) { return Seen(file); }
    // Known from a listing of the destination folder, which also tells whether
    // it names a side file of the copy (side_names.h).
    static DestinationState Listed(std::optional<FileInfo> file, bool sideFileListed) {
        DestinationState state = Seen(std::move(file));
        state.sidesListed_ = true;
        state.sideFileListed_ = sideFileListed;
        return state;
    }

    bool Known() const { return known_; }
    // The file there; empty when none is or nothing is known.
    const std::optional<FileInfo>& File() const { return file_; }
    // True when a listing showed neither the file nor a side file of it: there is
    // no old copy to keep, and no leftover of an interrupted copy to clear.
    bool ClearForNewFile() const { return known_ && !file_ && sidesListed_ && !sideFileListed_; }
    // What the listing said of side files; both false when no listing told.
    bool SidesListed() const { return sidesListed_; }
    bool SideFileListed() const { return sideFileListed_; }

private:
    bool known_ = false;
    std::optional<FileInfo> file_;
    bool sidesListed_ = false;
    bool sideFileListed_ = false;
};

// One file to copy and what is already known of its two ends.
struct CopyOrder {
    std::string sourcePath;
    std::string destinationPath;
    // The source's attributes, size and times as its listing reported them,
    // which spares reading them again; empty: read them.
    std::optional<FileInfo> sourceInfo;
    DestinationState destination;
    // Which side names the copy uses (see side_names.h); the walk picks it.
    uint32_t sideVariant = 0;

    CopyOrder(std::string source, std::string destination, std::optional<FileInfo> listedSource = std::nullopt)
        : sourcePath(std::move(source)), destinationPath(std::move(destination)), sourceInfo(std::move(listedSource)) {}
};

// One file open for reading, from its start.
class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Bytes read (0 at the end) or -1 with `error` set.
    virtual long long Read(void* buffer, size_t size, ErrorCode& error) = 0;
    // True when the last Read failed because the server stopped answering (its
    // request timed out), not because the connection went away.
    virtual bool StoppedAnswering() const { return false; }
};

// What a copy was doing when it failed, for the user's error list. The numbers
// travel between processes: keep them, and add new steps at the end.
enum class CopyStep : uint8_t {
    Unknown = 0,   // not told (a copy that did not fail, or a file system that does not tell)
    Read = 1,      // reading the source: its details, its data, the look after the data moved
    Create = 2,    // creating the temporary file beside the destination
    Write = 3,     // writing the data into the temporary file
    Rename = 4,    // putting the complete copy in place of the destination
    Times = 5,     // giving the destination the source's times and attributes
    Leftover = 6,  // removing a temporary file an interrupted copy left
};

// Called after each chunk of a copy with bytes copied so far and the total.
using CopyProgress = std::function<void(uint64_t copied, uint64_t total)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens a listing of `folder`; on failure returns null and sets `error`
    // (5 when listing is refused, 2/3 when the folder does not exist).
    virtual std::unique_ptr<DirListing> OpenListing(const std::string& folder, ErrorCode& error) = 0;
    // True when a file or folder exists at `path` (any failure reads as false).
    virtual bool Exists(const std::string& path) = 0;
    // Creates one folder; its parent must exist. An existing path is a failure.
    virtual ErrorCode CreateFolder(const std::string& path) = 0;
    // Attributes, size and times of one file or folder in one call.
    virtual ErrorCode GetInfo(const std::string& path, FileInfo& out) = 0;
    virtual ErrorCode GetAttributes(const std::string& path, uint32_t& attributes) = 0;
    // Sets read-only, hidden, system, archive (and encrypted where held); the
    // directory and normal bits are ignored. Leaves the file's times unchanged.
    virtual ErrorCode SetAttributes(const std::string& path, uint32_t attributes) = 0;
    // All three times; creation time may be 0 where the system does not keep it.
    virtual ErrorCode GetTimes(const std::string& path, FileTimes& out) = 0;
    // Writes all three times, each as exactly as TimePrecision allows; leaves
    // attributes unchanged.
    virtual ErrorCode SetTimes(const std::string& path, const FileTimes& times) = 0;
    virtual ErrorCode GetSize(const std::string& path, uint64_t& size) = 0;
    // Granularity, in 100 ns units, of a last-write time written to `path`
    // (1: exact; 10: whole microseconds). Compare times at the coarser of two paths.
    virtual FileTime TimePrecision(const std::string& path) = 0;
    // Deletes one file (a read-only file is refused with 5).
    virtual ErrorCode RemoveFile(const std::string& path) = 0;
    // Deletes one empty folder (one that holds anything is refused, and so is a file).
    virtual ErrorCode RemoveFolder(const std::string& path) {
        (void)path;
        return kGenericFailure;
    }
    // Opens a file to read its content (a comparison of two ends; copies use Copy).
    // Where nothing can be read this way, fails with kGenericFailure.
    virtual ErrorCode OpenRead(const std::string& path, std::unique_ptr<ByteReader>& out) {
        (void)path;
        out.reset();
        return kGenericFailure;
    }
    // True when names in the folder `path` are compared without regard to case,
    // so "A.txt" and "a.txt" would be one file there.
    virtual bool NamesIgnoreCase(const std::string& path) {
        (void)path;
        return false;
    }

    // The copy primitive. Copies the order's source to its destination,
    // replacing an existing destination, through a temporary file in the
    // destination folder that is renamed over it only when complete: on any
    // failure or cancel no partial file remains and an old destination is intact,
    // and at no moment is the destination missing a complete copy. The temporary
    // names follow from the destination's name and the order's side variant
    // (side_names.h), so a copy that a killed process left behind is removed by
    // the next copy of that file. The destination then has the source's
    // attributes and times. No more than the source's size (as given or read at
    // the start) is read; a source whose size or last-write time differ after the
    // data moved fails with kSourceChanged and leaves the old destination.
    // Refusals: read-only destination or one that is a link 5, encrypted source
    // 6000, cancel flag seen non-zero after a chunk 1235.
    virtual ErrorCode Copy(const CopyOrder& order, const CopyProgress& progress,
                           const std::atomic<int32_t>* cancel) = 0;
    // Copy, and on a failure also the step that failed (Unknown where this file
    // system does not tell, and on success).
    virtual ErrorCode CopyTellingStep(const CopyOrder& order, const CopyProgress& progress,
                                      const std::atomic<int32_t>* cancel, CopyStep& failedStep) {
        failedStep = CopyStep::Unknown;
        return Copy(order, progress, cancel);
    }
};

// Helpers shared by the implementations.
FileTime FileTimeFromUnix(int64_t seconds, int64_t nanoseconds);
void UnixFromFileTime(FileTime t, int64_t& seconds, int64_t& nanoseconds);

}  // namespace velunor::platform
