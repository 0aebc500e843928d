// Which step of the copy primitive a failure is told for, failure point by
// failure point. Each point is a storage call made to fail: a real server
// cannot be made to refuse one chosen call of a copy on demand, so the storage
// is the local one with one of its calls failing.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/copy/failure_reasons.h"
#include "platform/storage_backend.h"
#include "res/strings.h"

namespace velunor {
namespace {

namespace fs = std::filesystem;
using platform::CopyStep;
using platform::ErrorCode;

// Picks the one fault a test run injects; None lets everything through. Two values are not a plain
// refusal: DestinationReadOnly only alters an answer, and Leftover changes two calls, CreateNew
// and Remove.
enum class Call { None, SourceInfo, SourceInfoAfterData, DestinationReadOnly, Open, Read, Create, Leftover,
                  Write, Close, Rename, Times };

// Stands in after a successful open, so the failure comes from the first read and not from
// OpenRead. The inner reader is never read; it is held only to keep its lifetime tied to this one.
class FailingReader final : public platform::ByteReader {
public:
    explicit FailingReader(std::unique_ptr<platform::ByteReader> inner) : inner_(std::move(inner)) {}
    long long Read(void*, size_t, ErrorCode& error) override {
        error = platform::kGenericFailure;
        return -1;
    }
private:
    std::unique_ptr<platform::ByteReader> inner_;
};

class FailingWriter final : public platform::ByteWriter {
public:
    FailingWriter(std::unique_ptr<platform::ByteWriter> inner, Call fail) : inner_(std::move(inner)), fail_(fail) {}
    ErrorCode Write(const void* buffer, size_t size) override {
        // Refused before the inner writer is touched, so none of the data reaches the file.
        if (fail_ == Call::Write) return platform::kDiskFull;
        return inner_->Write(buffer, size);
    }
    ErrorCode Close() override {
        // The inner writer is closed even when a failure is to be told, so the real file is
        // finished with; only the result is swapped for kDiskFull.
        const ErrorCode rc = inner_->Close();
        return fail_ == Call::Close ? platform::kDiskFull : rc;
    }
private:
    std::unique_ptr<platform::ByteWriter> inner_;
    Call fail_;
};

// The local storage with the one call `fail` refused.
class FailingStorage final : public platform::StorageBackend {
public:
    // Both paths are matched as exact strings in GetInfo, so a test must give the copy the same
    // spelling it gives here.
    FailingStorage(Call fail, std::string source, std::string destination)
        : fail_(fail), source_(std::move(source)), destination_(std::move(destination)) {}
    std::unique_ptr<platform::DirListing> OpenListing(const std::string& p, ErrorCode& e) override {
        return local_.OpenListing(p, e);
    }
    ErrorCode CreateFolder(const std::string& p) override { return local_.CreateFolder(p); }
    ErrorCode GetInfo(const std::string& p, platform::FileInfo& o) override {
        // Only looks at the source are counted, because the && skips the increment for other
        // paths. With SourceInfoAfterData the first look gives 1 == 2 and passes, the second gives
        // 2 == 2 and is refused. For other faults the target is 0, which the count, already at
        // least 1, never equals. The case relies on the copy looking at the source once before the
        // data; an extra early look would move the failure.
        if (p == source_ && ++sourceLooks_ == (fail_ == Call::SourceInfo ? 1 : fail_ == Call::SourceInfoAfterData ? 2 : 0))
            return platform::kAccessDenied;
        const ErrorCode rc = local_.GetInfo(p, o);
        // The attribute is added to the answer only, and the file on disk keeps its own. The
        // refusal therefore has to come from the code that reads the attribute, and the test can
        // still rewrite the file.
        if (rc == platform::kSuccess && p == destination_ && fail_ == Call::DestinationReadOnly)
            o.attributes |= platform::kAttrReadOnly;
        return rc;
    }
    ErrorCode SetAttributes(const std::string& p, uint32_t a) override { return local_.SetAttributes(p, a); }
    ErrorCode GetTimes(const std::string& p, platform::FileTimes& o) override { return local_.GetTimes(p, o); }
    ErrorCode SetTimes(const std::string& p, const platform::FileTimes& t) override {
        return fail_ == Call::Times ? platform::kAccessDenied : local_.SetTimes(p, t);
    }
    platform::FileTime TimePrecision() const override { return local_.TimePrecision(); }
    ErrorCode Remove(const std::string& p) override {
        // Works with CreateNew, which reports the name as taken for the same fault: the file in
        // the way can then not be removed either.
        return fail_ == Call::Leftover ? platform::kAccessDenied : local_.Remove(p);
    }
    ErrorCode OpenRead(const std::string& p, std::unique_ptr<platform::ByteReader>& out) override {
        if (fail_ == Call::Open) return platform::kAccessDenied;
        std::unique_ptr<platform::ByteReader> inner;
        const ErrorCode rc = local_.OpenRead(p, inner);
        if (rc != platform::kSuccess) return rc;
        // The open itself has succeeded here, which separates the Read fault from the Open one
        // above.
        if (fail_ == Call::Read) out = std::make_unique<FailingReader>(std::move(inner));
        else out = std::move(inner);
        return rc;
    }
    ErrorCode CreateNew(const std::string& p, std::unique_ptr<platform::ByteWriter>& out) override {
        if (fail_ == Call::Create) return platform::kAccessDenied;
        // As after an interrupted copy: the temporary name is taken.
        if (fail_ == Call::Leftover) return platform::kFileExists;
        std::unique_ptr<platform::ByteWriter> inner;
        const ErrorCode rc = local_.CreateNew(p, inner);
        // Wrapped for every fault, None included; the writer passes calls through unless the fault
        // is Write or Close.
        if (rc == platform::kSuccess) out = std::make_unique<FailingWriter>(std::move(inner), fail_);
        return rc;
    }
    ErrorCode RenameReplace(const std::string& f, const std::string& t) override {
        // Refused before the local rename runs, so the destination still holds its old content.
        return fail_ == Call::Rename ? platform::kAccessDenied : local_.RenameReplace(f, t);
    }
    bool ReplacesInOneStep() const override { return local_.ReplacesInOneStep(); }
    bool NamesIgnoreCase() const override { return local_.NamesIgnoreCase(); }

private:
    platform::StorageBackend& local_ = platform::LocalBackend();
    Call fail_;
    std::string source_, destination_;
    // Never reset, so a storage object serves one copy only.
    int sourceLooks_ = 0;
};

class CopyStepTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array,
        // not a pointer to a literal.
        char pattern[] = "/tmp/velunor-copy-step-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        source_ = root_ + "/source.txt";
        destination_ = root_ + "/destination.txt";
        // The temporary stream is closed at the end of the statement, so the content is written
        // out before a test reads the file.
        std::ofstream(source_) << "new content";
        std::ofstream(destination_) << "old";
    }
    void TearDown() override { fs::remove_all(root_); }
    // A file that cannot be opened reads as an empty string, so a lost destination shows up as a
    // mismatch with "old" or "new content".
    std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string root_, source_, destination_;
};

TEST_F(CopyStepTest, EachFailurePointTellsItsStepAndLeavesTheOldDestination) {
    const struct {
        const char* name;
        Call fail;
        CopyStep step;
    } cases[] = {
        {"source details", Call::SourceInfo, CopyStep::Read},
        {"source open", Call::Open, CopyStep::Read},
        {"source data", Call::Read, CopyStep::Read},
        {"source looked at after the data", Call::SourceInfoAfterData, CopyStep::Read},
        {"temporary file", Call::Create, CopyStep::Create},
        {"leftover temporary file", Call::Leftover, CopyStep::Leftover},
        {"data written", Call::Write, CopyStep::Write},
        {"data flushed at close", Call::Close, CopyStep::Write},
        {"read-only destination", Call::DestinationReadOnly, CopyStep::Rename},
        {"replace", Call::Rename, CopyStep::Rename},
        {"times", Call::Times, CopyStep::Times},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old content back, since a case that gets past the replace leaves "new content"
        // behind; the cases then do not depend on their order.
        std::ofstream(destination_) << "old";
        FailingStorage storage(c.fail, source_, destination_);
        // One object is passed for both arguments, so a single counter and a single fault cover
        // the whole copy.
        auto files = platform::FileSystemOver(storage, storage);
        // No case expects Unknown, so a failure that leaves the step unset is caught.
        CopyStep step = CopyStep::Unknown;
        const ErrorCode rc = files->CopyTellingStep({source_, destination_}, nullptr, nullptr, step);
        EXPECT_NE(rc, platform::kSuccess);
        EXPECT_EQ(static_cast<int>(step), static_cast<int>(c.step));
        // Up to the replace the old copy stays; after it, the new one is whole.
        EXPECT_EQ(Read(destination_), c.fail == Call::Times ? "new content" : "old");
    }
}

TEST_F(CopyStepTest, ACopyThatSucceedsTellsNoStep) {
    FailingStorage storage(Call::None, source_, destination_);
    auto files = platform::FileSystemOver(storage, storage);
    // Starts from a wrong value on purpose: the check below passes only if a successful copy sets
    // the step back to Unknown.
    CopyStep step = CopyStep::Rename;
    EXPECT_EQ(files->CopyTellingStep({source_, destination_}, nullptr, nullptr, step), platform::kSuccess);
    EXPECT_EQ(static_cast<int>(step), static_cast<int>(CopyStep::Unknown));
    EXPECT_EQ(Read(destination_), "new content");
}

// The errors file's column keeps its word 「データ」 first and names the step after it.
TEST(DataFailureTest, TheColumnNamesTheStepAfterTheWordData) {
    // Unknown adds no brackets after the word. In the last two rows the code decides the part, and
    // `part` serves only as the trace label.
    const struct {
        ErrorCode code;
        CopyStep step;
        const char* part;
    } cases[] = {
        {platform::kAccessDenied, CopyStep::Read, "データ (読み取り)"},
        {platform::kAccessDenied, CopyStep::Create, "データ (作成)"},
        {platform::kDiskFull, CopyStep::Write, "データ (書き込み)"},
        {platform::kAccessDenied, CopyStep::Rename, "データ (名前の変更)"},
        {platform::kAccessDenied, CopyStep::Times, "データ (日時・属性の設定)"},
        {platform::kSharingViolation, CopyStep::Leftover, "データ (一時ファイルの削除)"},
        {platform::kAccessDenied, CopyStep::Unknown, "データ"},
        // Parts of their own keep their words whatever the step.
        {platform::kSourceChanged, CopyStep::Read, "変更"},
        {platform::kPathTooLong, CopyStep::Create, "名前"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const ErrorNote note = DataFailure(c.code, c.step);
        // These two codes are compared with the loaded resource string, the rest with the literal
        // in the table.
        if (c.code == platform::kSourceChanged) EXPECT_EQ(note.part, LoadString(IDS_PART_CHANGED));
        else if (c.code == platform::kPathTooLong) EXPECT_EQ(note.part, LoadString(IDS_PART_NAME));
        else EXPECT_EQ(note.part, c.part);
        // The step may change only the part: the reason must equal the one given for the code
        // alone.
        EXPECT_EQ(note.reason, DataFailure(c.code).reason);
    }
}

}  // namespace
}  // namespace velunor
