/*
 * Builds the three environments the shared suite runs over, and starts the SMB servers two of its
 * parts rely on. The local and SMB environments drive the same real file system and differ in the
 * paths they hand out, while the fake one owns its storage. Tests act through Fs(), but Seed goes
 * behind it, straight to the disk or into the fake, so a fault in the tested code cannot hide in
 * the setup. The servers start on first use and stay for the whole process.
 * SmbServers::Available() has to return true before the other SmbServers calls, because those
 * dereference the server pair.
 */
#include "fs_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "fixture/samba_fixture.h"
#include "fakes/fake_file_system.h"
#include "platform/network_client.h"
#include "platform/path_map.h"
#include "platform/real_file_system.h"

namespace velunor::platform::testing {

namespace {

// Shared by the whole process rather than held per environment, because each test makes a new
// environment while the servers and their shares live on.
std::atomic<int> g_counter{0};

void WriteWithTime(const std::string& path, const std::string& content, int64_t s, int64_t ns) {
    {
        // The inner block closes the stream before the time is set. Data flushed later would move
        // the last-write time to the present. Truncation lets a test seed the same name twice.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // The process umask may have removed write bits when the file was created. chmod is not
    // subject to it.
    chmod(path.c_str(), 0666);
    // utimensat takes the access time first and the last-write time second. Both get the same
    // value.
    timespec ts[2] = {{static_cast<time_t>(s), static_cast<long>(ns)}, {static_cast<time_t>(s), static_cast<long>(ns)}};
    utimensat(AT_FDCWD, path.c_str(), ts, 0);
}

// Starts the servers on the first call and keeps the outcome, so a failed start stays null and is
// not tried again. The static keeps ownership, and callers must not delete the pointer.
velunor::test::SambaPair* Pair() {
    static std::unique_ptr<velunor::test::SambaPair> pair = [] {
        velunor::test::SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}, {"other", "", ""}};
        return velunor::test::SambaPair::Start(options);
    }();
    return pair.get();
}

class LocalEnv final : public FsEnv {
public:
    LocalEnv() {
        // mkdtemp writes the generated name into this buffer, so it has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/velunor-platform-XXXXXX";
        base_ = mkdtemp(pattern);
    }
    ~LocalEnv() override {
        std::error_code ec;
        // With an error code, a failed removal is ignored instead of thrown out of the destructor,
        // which would end the program.
        std::filesystem::remove_all(base_, ec);
    }
    FileSystem& Fs() override { return RealFileSystem(); }
    std::string NewRoot() override {
        std::string dir = base_ + "/t" + std::to_string(++g_counter);
        mkdir(dir.c_str(), 0777);
        return "\\\\?\\" + dir;
    }
    void Seed(const std::string& root, const std::string& name, const std::string& content, int64_t s,
              int64_t ns) override {
        // MapPath turns the engine form back into the plain Linux path that the C++ stream needs.
        WriteWithTime(MapPath(root).local + "/" + name, content, s, ns);
    }
    bool HoldsEncryptedBit() const override { return true; }
    bool KeepsCreationTime() const override { return false; }  // Linux sets no birth time
    size_t ChunkBytes() const override { return kCopyChunkBytes; }
private:
    std::string base_;
};

class SmbEnv final : public FsEnv {
public:
    FileSystem& Fs() override { return RealFileSystem(); }
    std::string NewRoot() override {
        // The process id keeps runs that meet on the same share apart, as this class does not
        // remove its folders. Process 4242 starts with "t4242-1".
        std::string name = "t" + std::to_string(getpid()) + "-" + std::to_string(++g_counter);
        std::string root = "\\\\?\\UNC\\" + SmbServers::DestHost() + "\\backup\\" + name;
        RealFileSystem().CreateFolder(root);
        return root;
    }
    void Seed(const std::string& root, const std::string& name, const std::string& content, int64_t s,
              int64_t ns) override {
        // Takes the last part of the root, such as "t4242-1", and finds the same folder on the
        // server's own disk.
        std::string folder = root.substr(root.rfind('\\') + 1);
        WriteWithTime(SmbServers::DestDisk("backup") + "/" + folder + "/" + name, content, s, ns);
    }
    bool HoldsEncryptedBit() const override { return false; }  // Samba drops it
    bool KeepsCreationTime() const override { return true; }
    size_t ChunkBytes() const override { return kCopyChunkBytes; }
};

class FakeEnv final : public FsEnv {
public:
    FileSystem& Fs() override { return fs_; }
    std::string NewRoot() override {
        std::string root = "\\\\?\\/fake/t" + std::to_string(++g_counter);
        fs_.AddFolder(root);
        return root;
    }
    void Seed(const std::string& root, const std::string& name, const std::string& content, int64_t s,
              int64_t ns) override {
        fs_.AddFile(root + "\\" + name, content, FileTimeFromUnix(s, ns));
    }
    bool HoldsEncryptedBit() const override { return true; }
    bool KeepsCreationTime() const override { return true; }
    // A tiny chunk lets tests that need several chunks stay small.
    size_t ChunkBytes() const override { return 4; }
private:
    FakeFileSystem fs_;
};

}  // namespace

bool SmbServers::Available() {
    static bool connected = [] {
        // Must come first, since DestHost() and SourceHost() dereference the pair. The result is
        // kept, so the connections are made once for all tests.
        if (!Pair()) return false;
        NetworkClient& net = SmbNetworkClient();
        return net.AddConnection("\\\\" + DestHost() + "\\backup", "fsuser", "fspass") == 0 &&
               net.AddConnection("\\\\" + SourceHost() + "\\data", "nasuser", "naspass") == 0;
    }();
    return connected;
}
std::string SmbServers::SourceHost() { return Pair()->Source().Address(); }
std::string SmbServers::DestHost() { return Pair()->Dest().Address(); }
std::string SmbServers::SourceDisk(const std::string& share) { return Pair()->Source().SharePath(share); }
std::string SmbServers::DestDisk(const std::string& share) { return Pair()->Dest().SharePath(share); }
std::string SmbServers::DestMachineSid() { return Pair()->Dest().MachineSid(); }
std::string SmbServers::DestUserSid(const std::string& user) { return Pair()->Dest().UserSid(user); }
std::string SmbServers::LocalScratch() { return Pair()->NewTempDir("local" + std::to_string(++g_counter)); }

std::unique_ptr<FsEnv> MakeLocalEnv() { return std::make_unique<LocalEnv>(); }
std::unique_ptr<FsEnv> MakeSmbEnv() {
    if (!SmbServers::Available()) return nullptr;
    return std::make_unique<SmbEnv>();
}
std::unique_ptr<FsEnv> MakeFakeEnv() { return std::make_unique<FakeEnv>(); }

}  // namespace velunor::platform::testing
