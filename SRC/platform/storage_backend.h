#pragma once
// Internal to the platform layer: what one kind of storage (local POSIX, SMB)
// provides so that the dispatching file system and the copy primitive can work on it.
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace velunor::platform {

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    virtual ErrorCode Write(const void* buffer, size_t size) = 0;
    // Flushes and closes; a failure here means the data did not arrive.
    virtual ErrorCode Close() = 0;
    // As ByteReader::StoppedAnswering, for the last Write or Close.
    virtual bool StoppedAnswering() const { return false; }
};

// The backends take paths already mapped by MapPath (POSIX path or smb:// URL).
class StorageBackend {
public:
    virtual ~StorageBackend() = default;
    virtual std::unique_ptr<DirListing> OpenListing(const std::string& p, ErrorCode& error) = 0;
    virtual ErrorCode CreateFolder(const std::string& p) = 0;
    virtual ErrorCode GetInfo(const std::string& p, FileInfo& out) = 0;
    virtual ErrorCode SetAttributes(const std::string& p, uint32_t attributes) = 0;
    virtual ErrorCode GetTimes(const std::string& p, FileTimes& out) = 0;
    virtual ErrorCode SetTimes(const std::string& p, const FileTimes& times) = 0;
    // Times and attributes of a file together, where the storage can write
    // them in fewer requests than one after the other.
    virtual ErrorCode SetTimesAndAttributes(const std::string& p, const FileTimes& times, uint32_t attributes) {
        ErrorCode rc = SetTimes(p, times);
        return rc == kSuccess ? SetAttributes(p, attributes) : rc;
    }
    virtual FileTime TimePrecision() const = 0;
    virtual ErrorCode Remove(const std::string& p) = 0;  // no read-only check
    // Removes an empty folder.
    virtual ErrorCode RemoveFolder(const std::string& p) {
        (void)p;
        return kGenericFailure;
    }
    virtual ErrorCode OpenRead(const std::string& p, std::unique_ptr<ByteReader>& out) = 0;
    // Creates a new file; fails when the name exists.
    virtual ErrorCode CreateNew(const std::string& p, std::unique_ptr<ByteWriter>& out) = 0;
    // What a copy cut off part way needs to go on where it stopped (the two
    // calls below); a storage without them copies such a file again from its start.
    virtual bool CanResume() const { return false; }
    // Opens a file for reading from byte `offset`.
    virtual ErrorCode OpenReadFrom(const std::string& p, uint64_t offset, std::unique_ptr<ByteReader>& out) {
        (void)p, (void)offset, (void)out;
        return kGenericFailure;
    }
    // Opens an existing file to write on after its first `size` bytes, cutting
    // off what follows them; fails when the file holds fewer.
    virtual ErrorCode OpenToAppend(const std::string& p, uint64_t size, std::unique_ptr<ByteWriter>& out) {
        (void)p, (void)size, (void)out;
        return kGenericFailure;
    }
    // Renames, replacing an existing `to`.
    virtual ErrorCode RenameReplace(const std::string& from, const std::string& to) = 0;
    // True when RenameReplace swaps the new file in with one step (POSIX
    // rename). False where it removes `to` first: a file another client holds
    // open with delete sharing would then be gone for good once that client
    // closes it, and with it the only good copy if the rename fails.
    virtual bool ReplacesInOneStep() const = 0;
    // True when names are compared without regard to case.
    virtual bool NamesIgnoreCase() const = 0;
};

StorageBackend& LocalBackend();
StorageBackend& SmbBackend();

// The file system and copy primitive of this machine over the given storages
// (RealFileSystem is this over LocalBackend and SmbBackend); tests put a
// storage that a real one cannot imitate under the real primitive.
std::unique_ptr<FileSystem> FileSystemOver(StorageBackend& local, StorageBackend& smb);

}  // namespace velunor::platform
