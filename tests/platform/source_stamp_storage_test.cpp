// A large copy's temporary file is stamped before its data, and the stamp must
// still be found once the data has been written and closed: Samba brings a
// file's times up to date a moment after the first write, and sets its access
// time to "now" as it does.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fs_env.h"
#include "platform/path_map.h"
#include "platform/source_stamp.h"
#include "platform/storage_backend.h"

namespace velunor::platform {
namespace {

struct StorageCase {
    const char* label;
    bool smb;
};

void PrintTo(const StorageCase& c, std::ostream* os) { *os << c.label; }

class SourceStampStorageTest : public ::testing::TestWithParam<StorageCase> {};

TEST_P(SourceStampStorageTest, AStampOutlastsTheDataWrittenAfterIt) {
    const bool smb = GetParam().smb;
    std::unique_ptr<testing::FsEnv> env = smb ? testing::MakeSmbEnv() : testing::MakeLocalEnv();
    if (!env) GTEST_SKIP() << "SMB servers not available";
    const MappedPath mapped = MapPath(env->NewRoot() + "\\.velunor-t.bin.partial");
    const std::string path = smb ? mapped.url : mapped.local;
    StorageBackend& backend = smb ? SmbBackend() : LocalBackend();
    const SourceVersion version{1u << 30, FileTimeFromUnix(1700000000, 123456700), 77};
    const SourceVersion other{version.size, version.lastWrite + 10, version.fileId};

    std::unique_ptr<ByteWriter> writer;
    ASSERT_EQ(backend.CreateNew(path, writer), kSuccess);
    ASSERT_TRUE(StampTemporaryFile(backend, path, version, true));
    const std::string data(1u << 20, 'x');
    for (int i = 0; i < 4; ++i) ASSERT_EQ(writer->Write(data.data(), data.size()), kSuccess);
    // Until the server has brought the times up to date (a local folder never does).
    FileInfo info;
    for (int i = 0; smb && i < 40; ++i) {
        ASSERT_EQ(backend.GetInfo(path, info), kSuccess);
        if (info.times.lastAccess != StampOf(version)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(writer->Close(), kSuccess);

    EXPECT_TRUE(HasStampOf(backend, path, version));
    EXPECT_FALSE(HasStampOf(backend, path, other));
    EXPECT_EQ(backend.Remove(path), kSuccess);
}

INSTANTIATE_TEST_SUITE_P(Storages, SourceStampStorageTest,
                         ::testing::Values(StorageCase{"LocalFolder", false}, StorageCase{"SmbShare", true}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::platform
