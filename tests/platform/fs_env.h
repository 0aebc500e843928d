#pragma once
// The implementations the shared file-system suite runs over.
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace velunor::platform::testing {

class FsEnv {
public:
    virtual ~FsEnv() = default;
    virtual FileSystem& Fs() = 0;
    // A fresh empty folder (engine path form) for one test.
    virtual std::string NewRoot() = 0;
    // Puts a file below `root` by a side door, with an exact last-write time.
    virtual void Seed(const std::string& root, const std::string& name, const std::string& content,
                      int64_t seconds, int64_t nanoseconds) = 0;
    virtual bool HoldsEncryptedBit() const = 0;
    // Whether a creation time written is kept (to whole seconds at least).
    virtual bool KeepsCreationTime() const = 0;
    virtual size_t ChunkBytes() const = 0;
};

std::unique_ptr<FsEnv> MakeLocalEnv();
std::unique_ptr<FsEnv> MakeSmbEnv();   // null when the servers cannot start
std::unique_ptr<FsEnv> MakeFakeEnv();

// Shared servers for the SMB tests of this program, started once.
class SmbServers {
public:
    static bool Available();
    static std::string SourceHost();  // 127.0.0.2
    static std::string DestHost();    // 127.0.0.3
    static std::string SourceDisk(const std::string& share);
    static std::string DestDisk(const std::string& share);
    static std::string DestMachineSid();  // "S-1-5-21-..."
    static std::string DestUserSid(const std::string& user);
    static std::string LocalScratch();
};

}  // namespace velunor::platform::testing
