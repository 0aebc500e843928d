// A steady but slow transfer under the real copy primitive and the watchdog:
// the source hands over small pieces with a pause before each, so a whole
// chunk takes several watchdog periods while no single piece takes one. A real
// server cannot be slowed down this evenly on demand, so the source storage is
// the local one with a slow reader put in front of it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/copy/file_copy.h"
#include "engine/result_printing.h"
#include "fakes/stand_in_run.h"
#include "platform/services.h"
#include "platform/storage_backend.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;
using platform::ErrorCode;

class SlowReader final : public platform::ByteReader {
public:
    SlowReader(std::unique_ptr<platform::ByteReader> inner, size_t piece, std::chrono::milliseconds pause,
               std::atomic<int>& reads)
        : inner_(std::move(inner)), piece_(piece), pause_(pause), reads_(reads) {}
    long long Read(void* buffer, size_t size, ErrorCode& error) override {
        std::this_thread::sleep_for(pause_);  // the throttle itself
        ++reads_;
        return inner_->Read(buffer, std::min(size, piece_), error);
    }
private:
    std::unique_ptr<platform::ByteReader> inner_;
    size_t piece_;
    std::chrono::milliseconds pause_;
    std::atomic<int>& reads_;
};

// The local storage, with every file read through a SlowReader.
class SlowLocalStorage final : public platform::StorageBackend {
public:
    SlowLocalStorage(size_t piece, std::chrono::milliseconds pause) : piece_(piece), pause_(pause) {}
    std::unique_ptr<platform::DirListing> OpenListing(const std::string& p, ErrorCode& e) override {
        return local_.OpenListing(p, e);
    }
    ErrorCode CreateFolder(const std::string& p) override { return local_.CreateFolder(p); }
    ErrorCode GetInfo(const std::string& p, platform::FileInfo& o) override { return local_.GetInfo(p, o); }
    ErrorCode SetAttributes(const std::string& p, uint32_t a) override { return local_.SetAttributes(p, a); }
    ErrorCode GetTimes(const std::string& p, platform::FileTimes& o) override { return local_.GetTimes(p, o); }
    ErrorCode SetTimes(const std::string& p, const platform::FileTimes& t) override { return local_.SetTimes(p, t); }
    platform::FileTime TimePrecision() const override { return local_.TimePrecision(); }
    ErrorCode Remove(const std::string& p) override { return local_.Remove(p); }
    ErrorCode OpenRead(const std::string& p, std::unique_ptr<platform::ByteReader>& out) override {
        std::unique_ptr<platform::ByteReader> inner;
        ErrorCode rc = local_.OpenRead(p, inner);
        if (rc == platform::kSuccess) out = std::make_unique<SlowReader>(std::move(inner), piece_, pause_, reads);
        return rc;
    }
    ErrorCode CreateNew(const std::string& p, std::unique_ptr<platform::ByteWriter>& out) override {
        return local_.CreateNew(p, out);
    }
    ErrorCode RenameReplace(const std::string& f, const std::string& t) override { return local_.RenameReplace(f, t); }
    bool ReplacesInOneStep() const override { return local_.ReplacesInOneStep(); }
    bool NamesIgnoreCase() const override { return local_.NamesIgnoreCase(); }

    std::atomic<int> reads{0};
private:
    platform::StorageBackend& local_ = platform::LocalBackend();
    size_t piece_;
    std::chrono::milliseconds pause_;
};

class SlowTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/velunor-slow-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(SlowTransferTest, ASteadySlowTransferOutlastsTheWatchdogAndCompletes) {
    // Each piece comes well within the watchdog; the whole file takes about
    // three watchdog periods.
    constexpr uint32_t kWatchdogMs = 600;
    constexpr size_t kPiece = 4096;
    constexpr size_t kPieces = 12;
    SlowLocalStorage slow(kPiece, std::chrono::milliseconds(kWatchdogMs / 4));
    auto files = platform::FileSystemOver(slow, platform::SmbBackend());
    StandInRun run({files.get(), nullptr, nullptr, nullptr}, kWatchdogMs);

    std::string content;
    for (size_t i = 0; i < kPieces * kPiece; ++i) content.push_back(static_cast<char>('a' + i % 23));
    const fs::path source = root_ / "slow.bin";
    std::ofstream(source, std::ios::binary) << content;
    fs::create_directory(root_ / "dest");
    const fs::path destination = root_ / "dest" / "slow.bin";

    std::atomic<uint64_t> bytes{0};
    CopyRequest request;
    request.source = source.string();
    request.destination = destination.string();
    request.bytesCopied = &bytes;
    CancelFlag cancel{0};
    EXPECT_EQ(CopyOneFile(request, &cancel, CopyOptions{.context = run.Context()}), CopyDone);

    EXPECT_GE(slow.reads.load(), static_cast<int>(kPieces));  // the throttle was in the way
    EXPECT_TRUE(ReadAll(destination) == content) << "the copy differs from the source";
    EXPECT_EQ(bytes.load(), content.size());
    EXPECT_EQ(cancel.load(), 0);
    // Nothing left beside the copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "dest"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace velunor
