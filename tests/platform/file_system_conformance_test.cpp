// One suite, three implementations: local POSIX, SMB against the fixture servers,
// and the fake, so the fake cannot drift from the real thing.
#include <gtest/gtest.h>

#include "platform/source_stamp.h"

#include <ostream>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>

#include "fs_env.h"

namespace velunor::platform::testing {
namespace {

struct EnvMaker {
    const char* name;
    std::function<std::unique_ptr<FsEnv>()> make;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const EnvMaker& c, std::ostream* os) { *os << c.name; }

class FileSystemConformance : public ::testing::TestWithParam<EnvMaker> {
protected:
    void SetUp() override {
        env_ = GetParam().make();
        if (!env_) GTEST_SKIP() << "SMB servers not available";
        root_ = env_->NewRoot();
    }
    FileSystem& fs() { return env_->Fs(); }
    std::string P(const std::string& name) const { return root_ + "\\" + name; }

    std::set<std::string> Names(const std::string& folder) {
        std::set<std::string> names;
        ErrorCode err = 0;
        auto listing = fs().OpenListing(folder, err);
        EXPECT_EQ(err, 0u);
        if (!listing) return names;
        DirEntry e;
        ErrorCode rc;
        while ((rc = listing->Next(e)) == 0) {
            if (e.name != "." && e.name != "..") names.insert(e.name);
        }
        EXPECT_EQ(rc, kNoMoreFiles);
        return names;
    }
    // The engine's copy decision: same size and same last-write time at the
    // precision both sides can hold.
    bool Matches(const std::string& a, const std::string& b) {
        FileInfo ia, ib;
        if (fs().GetInfo(a, ia) != 0 || fs().GetInfo(b, ib) != 0) return false;
        FileTime p = std::max(fs().TimePrecision(a), fs().TimePrecision(b));
        return ia.size == ib.size && ia.times.lastWrite / p == ib.times.lastWrite / p;
    }
    std::string Content(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
        return s;
    }

    std::unique_ptr<FsEnv> env_;
    std::string root_;
};

TEST_P(FileSystemConformance, CreateFolderOneLevelAtATime) {
    EXPECT_EQ(fs().CreateFolder(P("a")), 0u);
    EXPECT_TRUE(fs().Exists(P("a")));
    EXPECT_NE(fs().CreateFolder(P("a")), 0u);           // exists already
    EXPECT_NE(fs().CreateFolder(P("x\\y")), 0u);        // parent missing
    EXPECT_FALSE(fs().Exists(P("x")));
    uint32_t attrs = 0;
    ASSERT_EQ(fs().GetAttributes(P("a"), attrs), 0u);
    EXPECT_TRUE(attrs & kAttrDirectory);
}

TEST_P(FileSystemConformance, ListingReportsEntriesThenNoMoreFiles) {
    env_->Seed(root_, "f.txt", "hello", 1600000000, 0);
    ASSERT_EQ(fs().CreateFolder(P("sub")), 0u);
    ErrorCode err = 1;
    auto listing = fs().OpenListing(root_, err);
    ASSERT_EQ(err, 0u);
    ASSERT_TRUE(listing);
    std::set<std::string> dirs, files;
    DirEntry e;
    ErrorCode rc;
    while ((rc = listing->Next(e)) == 0) (e.IsDirectory() ? dirs : files).insert(e.name);
    EXPECT_EQ(rc, kNoMoreFiles);
    EXPECT_EQ(files, (std::set<std::string>{"f.txt"}));
    EXPECT_TRUE(dirs.count("sub"));

    ErrorCode missing = 0;
    EXPECT_FALSE(fs().OpenListing(P("nope"), missing));
    EXPECT_TRUE(missing == kFileNotFound || missing == kPathNotFound) << missing;
}

// Times in whole seconds (as from FAT or a zip) go another way to a share than finer ones.
TEST_P(FileSystemConformance, CopyCarriesDataSizeTimeAndAttributes) {
    struct Case {
        const char* source;
        const char* copy;
        long nanoseconds;
    };
    for (const Case& c : {Case{"src.bin", "dst.bin", 123456789}, Case{"whole.bin", "whole-copy.bin", 0}}) {
        SCOPED_TRACE(c.source);
        env_->Seed(root_, c.source, Content(3000), 1614834367, c.nanoseconds);
        ASSERT_EQ(fs().SetAttributes(P(c.source), kAttrHidden | kAttrArchive), 0u);
        std::vector<uint64_t> progress;
        ASSERT_EQ(fs().Copy({P(c.source), P(c.copy)}, [&](uint64_t n, uint64_t) { progress.push_back(n); }, nullptr),
                  0u);
        EXPECT_TRUE(Matches(P(c.source), P(c.copy)));
        uint32_t attrs = 0;
        ASSERT_EQ(fs().GetAttributes(P(c.copy), attrs), 0u);
        EXPECT_EQ(attrs & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive), kAttrHidden | kAttrArchive);
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 3000u);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
    // Nothing but the files: no temporary left behind.
    EXPECT_EQ(Names(root_), (std::set<std::string>{"src.bin", "dst.bin", "whole.bin", "whole-copy.bin"}));
}

TEST_P(FileSystemConformance, CopyOfReadOnlySourceGivesReadOnlyCopyThatIsThenRefused) {
    env_->Seed(root_, "ro.txt", "read only", 1600000000, 500000000);
    ASSERT_EQ(fs().SetAttributes(P("ro.txt"), kAttrReadOnly), 0u);
    ASSERT_EQ(fs().Copy({P("ro.txt"), P("copy.txt")}, nullptr, nullptr), 0u);
    uint32_t attrs = 0;
    ASSERT_EQ(fs().GetAttributes(P("copy.txt"), attrs), 0u);
    EXPECT_TRUE(attrs & kAttrReadOnly);
    EXPECT_TRUE(Matches(P("ro.txt"), P("copy.txt")));
    // A read-only destination refuses to be replaced, and stays as it was.
    env_->Seed(root_, "other.txt", "other content", 1500000000, 0);
    EXPECT_EQ(fs().Copy({P("other.txt"), P("copy.txt")}, nullptr, nullptr), kAccessDenied);
    uint64_t size = 0;
    ASSERT_EQ(fs().GetSize(P("copy.txt"), size), 0u);
    EXPECT_EQ(size, 9u);
    // Cleared, it is replaced.
    ASSERT_EQ(fs().SetAttributes(P("copy.txt"), attrs & ~kAttrReadOnly), 0u);
    EXPECT_EQ(fs().Copy({P("other.txt"), P("copy.txt")}, nullptr, nullptr), 0u);
    EXPECT_TRUE(Matches(P("other.txt"), P("copy.txt")));
    ASSERT_EQ(fs().SetAttributes(P("ro.txt"), 0), 0u);
    EXPECT_EQ(Names(root_), (std::set<std::string>{"ro.txt", "copy.txt", "other.txt"}));
}

TEST_P(FileSystemConformance, CopyReplacesExistingDestination) {
    env_->Seed(root_, "new.txt", "new", 1700000000, 100);
    env_->Seed(root_, "dst.txt", "old content that is longer", 1600000000, 0);
    ASSERT_EQ(fs().Copy({P("new.txt"), P("dst.txt")}, nullptr, nullptr), 0u);
    uint64_t size = 0;
    ASSERT_EQ(fs().GetSize(P("dst.txt"), size), 0u);
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(Matches(P("new.txt"), P("dst.txt")));
}

TEST_P(FileSystemConformance, CancelLeavesNoTemporaryAndOldDestinationIntact) {
    const size_t size = env_->ChunkBytes() * 2 + 10;
    env_->Seed(root_, "big.bin", Content(size), 1700000000, 0);
    env_->Seed(root_, "dst.bin", "old", 1600000000, 0);
    std::atomic<int32_t> cancel{0};
    int calls = 0;
    ErrorCode rc = fs().Copy({P("big.bin"), P("dst.bin")}, [&](uint64_t, uint64_t) {
        ++calls;
        cancel = 1;  // a stop request during the copy
    }, &cancel);
    EXPECT_EQ(rc, kRequestAborted);
    EXPECT_EQ(calls, 1);
    uint64_t dstSize = 0;
    ASSERT_EQ(fs().GetSize(P("dst.bin"), dstSize), 0u);
    EXPECT_EQ(dstSize, 3u);
    EXPECT_EQ(Names(root_), (std::set<std::string>{"big.bin", "dst.bin"}));
}

TEST_P(FileSystemConformance, ASourceThatDiffersFromItsListingIsRefusedAndTheOldCopyStays) {
    struct Case {
        const char* name;
        std::string content;
        int64_t seconds;
    };
    const Case cases[] = {
        {"grown", "listed data and more", 1700000000},
        {"truncated", "list", 1700000000},
        {"rewritten, same size, newer", "LISTED DATA", 1700000100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env_->Seed(root_, "src.txt", "listed data", 1700000000, 0);
        env_->Seed(root_, "dst.txt", "old", 1600000000, 0);
        FileInfo listed;
        ASSERT_EQ(fs().GetInfo(P("src.txt"), listed), 0u);
        env_->Seed(root_, "src.txt", c.content, c.seconds, 0);
        EXPECT_EQ(fs().Copy({P("src.txt"), P("dst.txt"), listed}, nullptr, nullptr), kSourceChanged);
        uint64_t size = 0;
        ASSERT_EQ(fs().GetSize(P("dst.txt"), size), 0u);
        EXPECT_EQ(size, 3u);
        EXPECT_EQ(Names(root_), (std::set<std::string>{"src.txt", "dst.txt"}));
    }
}

TEST_P(FileSystemConformance, WhatAnInterruptedCopyLeftIsRemovedByTheNextCopyOfThatFile) {
    // What a killed copy of "dst.txt" leaves beside it.
    env_->Seed(root_, ".velunor-dst.txt.partial", "half a cop", 1600000000, 0);
    env_->Seed(root_, "src.txt", "the data", 1700000000, 0);
    ASSERT_EQ(fs().Copy({P("src.txt"), P("dst.txt")}, nullptr, nullptr), 0u);
    EXPECT_TRUE(Matches(P("src.txt"), P("dst.txt")));
    EXPECT_EQ(Names(root_), (std::set<std::string>{"src.txt", "dst.txt"}));
}

// A new file that the folder's listing shows absent, with no side file beside it,
// is written under its own name: nothing else appears beside it, and on a stop or
// a changed source nothing is left there. A name taken after the listing goes
// through the temporary file as over any old copy, or is refused where that copy
// is read-only.
TEST_P(FileSystemConformance, ANewFileListedAbsentIsWrittenInPlaceAndLeftNowhereOnAFailure) {
    enum class Then { Nothing, Stop, SourceChanges, NameTaken, NameTakenReadOnly };
    struct Case {
        const char* name;
        Then then;
        ErrorCode result;
        std::set<std::string> left;
    };
    const Case cases[] = {
        {"copied", Then::Nothing, kSuccess, {"src.bin", "dst.bin"}},
        {"stopped", Then::Stop, kRequestAborted, {"src.bin"}},
        {"source changed", Then::SourceChanges, kSourceChanged, {"src.bin"}},
        {"name taken after the listing", Then::NameTaken, kSuccess, {"src.bin", "dst.bin"}},
        {"name taken by a read-only file", Then::NameTakenReadOnly, kAccessDenied, {"src.bin", "dst.bin"}},
    };
    const size_t size = env_->ChunkBytes() * 2 + 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : Names(root_)) {
            ASSERT_EQ(fs().SetAttributes(P(name), 0), 0u);
            ASSERT_EQ(fs().RemoveFile(P(name)), 0u);
        }
        env_->Seed(root_, "src.bin", Content(size), 1700000000, 123456700);
        ASSERT_EQ(fs().SetAttributes(P("src.bin"), kAttrHidden | kAttrArchive), 0u);
        FileInfo listed;
        ASSERT_EQ(fs().GetInfo(P("src.bin"), listed), 0u);
        if (c.then == Then::SourceChanges) env_->Seed(root_, "src.bin", Content(size) + "more", 1700000100, 0);
        if (c.then == Then::NameTaken || c.then == Then::NameTakenReadOnly)
            env_->Seed(root_, "dst.bin", "old", 1600000000, 0);
        if (c.then == Then::NameTakenReadOnly) ASSERT_EQ(fs().SetAttributes(P("dst.bin"), kAttrReadOnly), 0u);
        CopyOrder order{P("src.bin"), P("dst.bin"), listed};
        order.destination = DestinationState::Listed(std::nullopt, false);
        std::atomic<int32_t> cancel{0};
        EXPECT_EQ(fs().Copy(order, [&](uint64_t, uint64_t) { if (c.then == Then::Stop) cancel = 1; }, &cancel),
                  c.result);
        EXPECT_EQ(Names(root_), c.left);
        if (c.result == kSuccess) {
            EXPECT_TRUE(Matches(P("src.bin"), P("dst.bin")));
            uint32_t attrs = 0;
            ASSERT_EQ(fs().GetAttributes(P("dst.bin"), attrs), 0u);
            EXPECT_EQ(attrs & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive), kAttrHidden | kAttrArchive);
        }
        if (c.then == Then::NameTakenReadOnly) {
            uint64_t kept = 0;
            ASSERT_EQ(fs().GetSize(P("dst.bin"), kept), 0u);
            EXPECT_EQ(kept, 3u);
        }
    }
}

// A large copy's temporary file carries the version of its source in its
// last-access time (source_stamp.h): such a time, far in the future, reads back
// exactly.
TEST_P(FileSystemConformance, AStampInTheLastAccessTimeReadsBackExactly) {
    env_->Seed(root_, "t.bin", "first part", 1700000000, 0);
    FileTimes t;
    ASSERT_EQ(fs().GetTimes(P("t.bin"), t), 0u);
    t.creation = 0;
    t.lastAccess = StampOf(SourceVersion{1u << 30, FileTimeFromUnix(1700000000, 123456700), 77});
    ASSERT_EQ(fs().SetTimes(P("t.bin"), t), 0u);
    FileTimes back;
    ASSERT_EQ(fs().GetTimes(P("t.bin"), back), 0u);
    EXPECT_EQ(back.lastAccess, t.lastAccess);
}

TEST_P(FileSystemConformance, EncryptedSourceIsRefused) {
    if (!env_->HoldsEncryptedBit()) GTEST_SKIP() << "this storage does not keep the encrypted bit";
    env_->Seed(root_, "enc.txt", "secret", 1600000000, 0);
    ASSERT_EQ(fs().SetAttributes(P("enc.txt"), kAttrEncrypted), 0u);
    EXPECT_EQ(fs().Copy({P("enc.txt"), P("out.txt")}, nullptr, nullptr), kEncryptionFailed);
    EXPECT_FALSE(fs().Exists(P("out.txt")));
}

// Times in whole seconds go another way to a share than finer ones: both keep every time.
TEST_P(FileSystemConformance, TimesAndAttributesAreSetIndependently) {
    struct Case {
        const char* name;
        long accessNs;
        long writeNs;
    };
    for (const Case& c : {Case{"t.txt", 222222200, 987654300}, Case{"whole.txt", 0, 0}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        env_->Seed(root_, name, "x", 1600000000, 0);
        FileTimes t;
        t.creation = FileTimeFromUnix(1500000000, 0);
        t.lastAccess = FileTimeFromUnix(1550000000, c.accessNs);
        t.lastWrite = FileTimeFromUnix(1560000000, c.writeNs);
        ASSERT_EQ(fs().SetAttributes(P(name), kAttrHidden | kAttrSystem), 0u);
        ASSERT_EQ(fs().SetTimes(P(name), t), 0u);
        uint32_t attrs = 0;
        ASSERT_EQ(fs().GetAttributes(P(name), attrs), 0u);
        EXPECT_EQ(attrs & (kAttrHidden | kAttrSystem | kAttrReadOnly), kAttrHidden | kAttrSystem);
        ASSERT_EQ(fs().SetAttributes(P(name), kAttrReadOnly), 0u);
        FileTimes back;
        ASSERT_EQ(fs().GetTimes(P(name), back), 0u);
        const FileTime p = fs().TimePrecision(P(name));
        EXPECT_EQ(back.lastWrite, t.lastWrite - t.lastWrite % p);
        EXPECT_EQ(back.lastAccess / p, t.lastAccess / p);
        if (env_->KeepsCreationTime()) {
            constexpr FileTime kSecond = 10000000;
            // Unknown (0) where a single file's look cannot tell it.
            if (back.creation != 0) EXPECT_EQ(back.creation / kSecond, t.creation / kSecond);
            // The listing, which copies take their times from, tells it.
            ErrorCode err = 0;
            auto listing = fs().OpenListing(root_, err);
            ASSERT_NE(listing, nullptr);
            DirEntry e;
            while (listing->Next(e) == 0 && e.name != name) {
            }
            ASSERT_EQ(e.name, name);
            EXPECT_EQ(e.info.times.creation / kSecond, t.creation / kSecond);
        }
        ASSERT_EQ(fs().GetAttributes(P(name), attrs), 0u);
        EXPECT_EQ(attrs & (kAttrHidden | kAttrSystem | kAttrReadOnly), kAttrReadOnly);
        EXPECT_EQ(fs().RemoveFile(P(name)), kAccessDenied);
        ASSERT_EQ(fs().SetAttributes(P(name), 0), 0u);
        EXPECT_EQ(fs().RemoveFile(P(name)), 0u);
        EXPECT_FALSE(fs().Exists(P(name)));
    }
}

TEST_P(FileSystemConformance, NamesThatNeedEncodingSurvive) {
    const std::string names[] = {"a b.txt", "100%.txt", "x#y.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", "semi;colon@.txt"};
    env_->Seed(root_, "src", "content", 1600000000, 0);
    for (const auto& n : names) EXPECT_EQ(fs().Copy({P("src"), P(n)}, nullptr, nullptr), 0u) << n;
    std::set<std::string> expected(std::begin(names), std::end(names));
    expected.insert("src");
    EXPECT_EQ(Names(root_), expected);
    for (const auto& n : names) EXPECT_TRUE(Matches(P("src"), P(n))) << n;
}

INSTANTIATE_TEST_SUITE_P(All, FileSystemConformance,
                         ::testing::Values(EnvMaker{"Local", MakeLocalEnv}, EnvMaker{"Smb", MakeSmbEnv},
                                           EnvMaker{"Fake", MakeFakeEnv}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velunor::platform::testing
