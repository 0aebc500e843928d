// A write that lands while its answer is lost: the destination dies between
// the two, which a real server does only by chance. The copy primitive, over a
// storage that does so on demand, keeps what was confirmed, cuts the unanswered
// write off again and goes on from there; a temporary file longer than one
// such write (someone else wrote to it) makes it start over. Either way the
// copy is byte-identical.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture/large_file.h"
#include "platform/real_file_system.h"
#include "platform/reconnect.h"
#include "platform/storage_backend.h"

namespace velunor::platform {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSize = 70ull << 20;
constexpr int kFailingWrite = 40;  // of 1 MiB each
constexpr char kPrefix[] = "smb://127.0.0.9/share";

struct LostAnswerCase {
    const char* label;
    bool lands;           // the failing write's data reaches the file
    uint64_t foreign;     // bytes someone else appends to the file at that moment
    bool goesOn;
};

void PrintTo(const LostAnswerCase& c, std::ostream* os) { *os << c.label; }

class CountingReader final : public ByteReader {
public:
    CountingReader(std::unique_ptr<ByteReader> inner, std::atomic<uint64_t>& count)
        : inner_(std::move(inner)), count_(count) {}
    long long Read(void* buffer, size_t size, ErrorCode& error) override {
        const long long n = inner_->Read(buffer, size, error);
        if (n > 0) count_ += static_cast<uint64_t>(n);
        return n;
    }

private:
    std::unique_ptr<ByteReader> inner_;
    std::atomic<uint64_t>& count_;
};

// A share on a local folder whose first temporary file loses the answer to one write.
class LostAnswerStorage final : public StorageBackend {
public:
    LostAnswerStorage(std::string root, const LostAnswerCase& c) : root_(std::move(root)), case_(c) {}
    std::atomic<uint64_t> read{0};  // of the source
    uint64_t readAtTheFailure = 0;

    std::unique_ptr<DirListing> OpenListing(const std::string& p, ErrorCode& e) override {
        return local_.OpenListing(Map(p), e);
    }
    ErrorCode CreateFolder(const std::string& p) override { return local_.CreateFolder(Map(p)); }
    ErrorCode GetInfo(const std::string& p, FileInfo& o) override { return local_.GetInfo(Map(p), o); }
    ErrorCode SetAttributes(const std::string& p, uint32_t a) override { return local_.SetAttributes(Map(p), a); }
    ErrorCode GetTimes(const std::string& p, FileTimes& o) override { return local_.GetTimes(Map(p), o); }
    ErrorCode SetTimes(const std::string& p, const FileTimes& t) override { return local_.SetTimes(Map(p), t); }
    FileTime TimePrecision() const override { return local_.TimePrecision(); }
    ErrorCode Remove(const std::string& p) override { return local_.Remove(Map(p)); }
    ErrorCode OpenRead(const std::string& p, std::unique_ptr<ByteReader>& out) override {
        return OpenReadFrom(p, 0, out);
    }
    ErrorCode OpenReadFrom(const std::string& p, uint64_t offset, std::unique_ptr<ByteReader>& out) override {
        std::unique_ptr<ByteReader> inner;
        const ErrorCode rc = local_.OpenReadFrom(Map(p), offset, inner);
        if (rc != kSuccess) return rc;
        // What the source gives counts, not what the copy reads back of its temporary file.
        if (p.find("/source.bin") != std::string::npos)
            out = std::make_unique<CountingReader>(std::move(inner), read);
        else
            out = std::move(inner);
        return rc;
    }
    ErrorCode CreateNew(const std::string& p, std::unique_ptr<ByteWriter>& out) override {
        std::unique_ptr<ByteWriter> inner;
        const ErrorCode rc = local_.CreateNew(Map(p), inner);
        if (rc != kSuccess) return rc;
        out = armed_ && p.find(".partial") != std::string::npos
                  ? std::make_unique<LosingWriter>(std::move(inner), *this)
                  : std::move(inner);
        armed_ = false;
        return kSuccess;
    }
    bool CanResume() const override { return true; }
    ErrorCode OpenToAppend(const std::string& p, uint64_t size, std::unique_ptr<ByteWriter>& out) override {
        return local_.OpenToAppend(Map(p), size, out);
    }
    ErrorCode RenameReplace(const std::string& f, const std::string& t) override {
        return local_.RenameReplace(Map(f), Map(t));
    }
    bool ReplacesInOneStep() const override { return true; }
    bool NamesIgnoreCase() const override { return false; }

private:
    class LosingWriter final : public ByteWriter {
    public:
        LosingWriter(std::unique_ptr<ByteWriter> inner, LostAnswerStorage& storage)
            : inner_(std::move(inner)), storage_(storage) {}
        ErrorCode Write(const void* buffer, size_t size) override {
            if (++writes_ < kFailingWrite) return inner_->Write(buffer, size);
            if (writes_ == kFailingWrite) {
                if (storage_.case_.lands) inner_->Write(buffer, size);
                const std::string foreign(storage_.case_.foreign, 'f');
                if (!foreign.empty()) inner_->Write(foreign.data(), foreign.size());
                storage_.readAtTheFailure = storage_.read.load();
            }
            return kConnectionLost;
        }
        ErrorCode Close() override {
            inner_->Close();
            return writes_ >= kFailingWrite ? kConnectionLost : kSuccess;
        }

    private:
        std::unique_ptr<ByteWriter> inner_;
        LostAnswerStorage& storage_;
        int writes_ = 0;
    };

    std::string Map(const std::string& url) const { return root_ + url.substr(sizeof kPrefix - 1); }
    StorageBackend& local_ = LocalBackend();
    std::string root_;
    LostAnswerCase case_;
    bool armed_ = true;
};

class CopyResumeTest : public ::testing::TestWithParam<LostAnswerCase> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velunor-copy-resume-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string root_;
};

TEST_P(CopyResumeTest, OnlyConfirmedBytesAreKept) {
    const LostAnswerCase& c = GetParam();
    ASSERT_TRUE(test::WriteLargeFile(root_ + "/source.bin", kSize, 7, 1700000000000000000LL));
    LostAnswerStorage share(root_, c);
    auto files = FileSystemOver(LocalBackend(), share);
    ForgetOutages();
    ReconnectScope waitsForTheHost(nullptr, {}, kDefaultReconnectLimitMs);
    CopyStep step = CopyStep::Unknown;
    const ErrorCode rc = files->CopyTellingStep(
        {"\\\\?\\UNC\\127.0.0.9\\share\\source.bin", "\\\\?\\UNC\\127.0.0.9\\share\\copy.bin"}, nullptr, nullptr, step);

    ASSERT_EQ(rc, kSuccess);
    EXPECT_EQ(test::LargeFileDifference(root_ + "/source.bin", root_ + "/copy.bin"), "");
    EXPECT_FALSE(fs::exists(root_ + "/.velunor-copy.bin.partial"));
    const uint64_t confirmed = (kFailingWrite - 1) * kCopyChunkBytes;
    const uint64_t readAgain = share.read.load() - share.readAtTheFailure;
    if (c.goesOn) {
        // The rest, and the bytes compared before the join.
        EXPECT_EQ(readAgain, kSize - confirmed + (1u << 20));
    } else {
        EXPECT_EQ(readAgain, kSize);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CopyResumeTest,
    ::testing::Values(LostAnswerCase{"AWriteThatNeverLanded", false, 0, true},
                      LostAnswerCase{"AWriteThatLandedUnanswered", true, 0, true},
                      LostAnswerCase{"MoreThanOneWriteOnTheFile", true, 1, false}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::platform
