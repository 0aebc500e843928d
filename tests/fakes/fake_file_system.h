#pragma once
// In-memory file system for engine tests, held to the same contract as the real
// one by the shared conformance suite. Paths are keyed by their mapped form, so
// "\\?\UNC\h\s\a" and "\\h\s\a" name the same entry. Beyond the contract it can
// hold the encrypted bit, refuse chosen operations, and stall a copy.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "platform/file_system.h"

namespace velunor::platform {

enum class FakeOp { List, CreateFolder, GetInfo, SetAttributes, SetTimes, Copy, Remove };

class FakeFileSystem final : public FileSystem {
public:
    FakeFileSystem();

    // Test set-up: folders are created with their parents; files with content.
    void AddFolder(const std::string& path);
    void AddFile(const std::string& path, const std::string& content, FileTime lastWrite, uint32_t attributes = 0);
    bool ReadFile(const std::string& path, std::string& content) const;
    // Every later `op` on `path` fails with `error` (0 removes the rule).
    void FailOn(FakeOp op, const std::string& path, ErrorCode error);
    // Copies block after their first chunk until the cancel flag is set or
    // ReleaseStall() is called (a stalled network).
    void StallCopies(bool stall);
    void ReleaseStall();
    void SetChunkBytes(size_t bytes) { chunkBytes_ = bytes; }
    void SetTimePrecision(FileTime precision) { precision_ = precision; }
    // Whether NamesIgnoreCase answers true, as for an SMB destination.
    void SetNamesIgnoreCase(bool ignore) { namesIgnoreCase_ = ignore; }
    bool NamesIgnoreCase(const std::string&) override { return namesIgnoreCase_; }
    int CopyCalls() const { return copyCalls_.load(); }
    // Names of all entries, for "nothing left behind" checks.
    std::vector<std::string> AllPaths() const;

    std::unique_ptr<DirListing> OpenListing(const std::string& folder, ErrorCode& error) override;
    bool Exists(const std::string& path) override;
    ErrorCode CreateFolder(const std::string& path) override;
    ErrorCode GetInfo(const std::string& path, FileInfo& out) override;
    ErrorCode GetAttributes(const std::string& path, uint32_t& attributes) override;
    ErrorCode SetAttributes(const std::string& path, uint32_t attributes) override;
    ErrorCode GetTimes(const std::string& path, FileTimes& out) override;
    ErrorCode SetTimes(const std::string& path, const FileTimes& times) override;
    ErrorCode GetSize(const std::string& path, uint64_t& size) override;
    FileTime TimePrecision(const std::string& path) override;
    ErrorCode RemoveFile(const std::string& path) override;
    ErrorCode RemoveFolder(const std::string& path) override;
    ErrorCode Copy(const CopyOrder& order, const CopyProgress& progress, const std::atomic<int32_t>* cancel) override;

private:
    struct Node {
        bool directory = false;
        uint32_t attributes = 0;  // without the directory bit
        FileTimes times;
        std::string data;
    };
    static std::string Key(const std::string& path);
    static std::string Parent(const std::string& key);
    ErrorCode Failure(FakeOp op, const std::string& key) const;
    static FileInfo InfoOf(const Node& n);
    bool ParentIsFolder(const std::string& key) const;

    mutable std::mutex mutex_;
    std::condition_variable stallCv_;
    std::map<std::string, Node> nodes_;
    std::map<std::pair<FakeOp, std::string>, ErrorCode> failures_;
    bool stall_ = false;
    bool stallReleased_ = false;
    size_t chunkBytes_ = 4;
    FileTime precision_ = 1;
    bool namesIgnoreCase_ = false;
    std::atomic<int> copyCalls_{0};
};

}  // namespace velunor::platform
