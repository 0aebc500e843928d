// One file copy against the real test servers, from the source share to a local
// folder and to the other server's share: the copy decision, attributes and
// times, a stop during a large copy, and a transfer that stalls.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/copy/file_copy.h"
#include "engine/copy/files_match.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/process_stall.h"
#include "fixture/samba_fixture.h"
#include "platform/services.h"
#include "platform/smb_session.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Ends in 1234567 ticks of 100 ns within its second, so the last digit lies below a microsecond. A
// destination that holds only microseconds cannot keep it, which makes every comparison of times
// here meet that loss.
constexpr long long kTimeNs = 1700000000123456700LL;  // with 100 ns digits
// Attribute checks are masked to these three bits, so a difference in any other bit between source
// and destination does not fail a test.
constexpr uint32_t kShownBits = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;

enum class DestKind { Local, Smb };
// GoogleTest finds this by argument lookup and uses it to show the parameter in failure messages.
void PrintTo(DestKind k, std::ostream* os) { *os << (k == DestKind::Local ? "local folder" : "SMB share"); }

// The condition is tested before the clock, so one that already holds succeeds even with a zero
// limit. It runs on the calling thread while a copy runs on another, so it should read only
// atomics.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A large file without writing its data: holes read as zeros.
bool MakeSparseFile(const std::string& path, uint64_t size) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc); }
    std::error_code ec;
    fs::resize_file(path, size, ec);
    // 0777 without 0111 leaves 0666, whatever umask the file was created under.
    fs::permissions(path, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec),
                    ec);
    return !ec;
}

// One pair of servers serves the whole suite, while folders, connections, stop flag and run
// context are new for each test. Tests reach a destination file in two ways: through the engine's
// path, as the copy sees it, and directly on disk, to check the bytes without the code under test.
class FileCopySmbTest : public ::testing::TestWithParam<DestKind> {
protected:
    // The raw pointer takes over ownership here and is deleted in TearDownTestSuite. It may be
    // null if the servers did not start, which SetUp checks before each test.
    static void SetUpTestSuite() { pair_ = SambaPair::Start().release(); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        // Must come first, since the lines below dereference the pointer. A fatal failure here
        // also keeps the test body from running.
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        Wipe(SourceDisk());
        Wipe(pair_->Dest().SharePath("backup"));
        localDest_ = pair_->NewTempDir("dest");
        source_ = Share("127.0.0.2", "data", "nasuser", "naspass");
        dest_ = Share("127.0.0.3", "backup", "fsuser", "fspass");
        ASSERT_TRUE(source_.Connect(false));
        ASSERT_TRUE(dest_.Connect(false));
    }
    void TearDown() override {
        source_.Disconnect();
        dest_.Disconnect();
    }

    // Empties the folder but keeps the folder itself, because a share is rooted at it.
    static void Wipe(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }

    std::string SourceDisk() const { return pair_->Source().SharePath("data"); }
    std::string DestDisk() const {
        return GetParam() == DestKind::Local ? localDest_ : pair_->Dest().SharePath("backup");
    }
    std::string SourcePath(const std::string& name) const { return source_.GetExtendedRemoteName() + "\\" + name; }
    // The path handed to the engine, joined with a backslash for a local folder too. Direct disk
    // access uses DestDisk() with a slash instead.
    std::string DestPath(const std::string& name) const {
        return GetParam() == DestKind::Local ? localDest_ + "\\" + name : dest_.GetExtendedRemoteName() + "\\" + name;
    }

    // Every copy watches the fixture's one stop flag, so a test can run this on a second thread
    // and stop it by storing 1. The context goes in by address: a watchdog time must be set before
    // the copy starts.
    CopyResult Copy(const std::string& name, int32_t forceFullCopy = 0, std::atomic<uint64_t>* bytes = nullptr) {
        CopyRequest request;
        request.source = SourcePath(name);
        request.destination = DestPath(name);
        request.bytesCopied = bytes;
        return CopyOneFile(request, &cancel_, {.forceFullCopy = forceFullCopy != 0, .context = &context_});
    }

    // Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failed
    // query the caller goes on with a default-built info.
    platform::FileInfo Info(const std::string& path) {
        platform::FileInfo info;
        EXPECT_EQ(platform::Files().GetInfo(path, info), platform::kSuccess) << path;
        return info;
    }

    // Leftovers of the copy primitive's temporary files in a destination folder.
    static size_t Partials(const std::string& folder) {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(folder))
            n += entry.path().filename().string().find(".partial") != std::string::npos ? 1 : 0;
        return n;
    }

    static SambaPair* pair_;
    std::string localDest_;
    CShare source_, dest_;
    CancelFlag cancel_{0};
    // Worker processes, as for users; a test may shorten the watchdog.
    RunContext context_;
};
SambaPair* FileCopySmbTest::pair_ = nullptr;

// Runs each test below twice, once per kind of destination, with "Local" or "Smb" as the name's
// ending.
INSTANTIATE_TEST_SUITE_P(Destinations, FileCopySmbTest, ::testing::Values(DestKind::Local, DestKind::Smb),
                         [](const auto& info) { return info.param == DestKind::Local ? "Local" : "Smb"; });

TEST_P(FileCopySmbTest, CopyDecisionFollowsTimeAndSizeOnly) {
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"f.txt", "abcdef", kTimeNs}}));
    auto& files = platform::Files();

    EXPECT_EQ(Copy("f.txt"), CopyDone) << "a missing destination copies";
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/f.txt"), "abcdef");
    EXPECT_EQ(Copy("f.txt"), CopySkipped);

    // Same size and time, other content: skipped.
    platform::FileTimes copied;
    // Read before the file is rewritten on disk, since that write moves its time. Putting the
    // saved times back leaves the content as the only difference.
    ASSERT_EQ(files.GetTimes(DestPath("f.txt"), copied), platform::kSuccess);
    { std::ofstream(DestDisk() + "/f.txt", std::ios::binary | std::ios::trunc) << "ABCDEF"; }
    ASSERT_EQ(files.SetTimes(DestPath("f.txt"), copied), platform::kSuccess);
    EXPECT_TRUE(FilesMatch(SourcePath("f.txt"), DestPath("f.txt")));
    EXPECT_EQ(Copy("f.txt"), CopySkipped);
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/f.txt"), "ABCDEF");

    // The smallest time step the destination holds: one tick locally, one
    // microsecond on SMB. Either difference copies again.
    const platform::FileTime step = GetParam() == DestKind::Local ? 1 : 10;
    EXPECT_EQ(files.TimePrecision(DestPath("f.txt")), step);
    platform::FileTimes shifted = copied;
    shifted.lastWrite += step;
    ASSERT_EQ(files.SetTimes(DestPath("f.txt"), shifted), platform::kSuccess);
    // Proves that the destination really kept the shift. Had it been rounded away, the mismatch
    // expected next would have nothing to rest on.
    EXPECT_EQ(Info(DestPath("f.txt")).times.lastWrite, copied.lastWrite + step);
    EXPECT_FALSE(FilesMatch(SourcePath("f.txt"), DestPath("f.txt")));
    EXPECT_EQ(Copy("f.txt"), CopyDone);
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/f.txt"), "abcdef");
    EXPECT_EQ(Copy("f.txt"), CopySkipped);
}

TEST_P(FileCopySmbTest, AttributesAndTimesEndAsTheSourcesOnEveryPass) {
    struct Case {
        const char* file;
        const char* modes;  // smbclient setmode on the source
    };
    const Case cases[] = {{"ro.txt", "+r"}, {"hidden.txt", "+h"}, {"system.txt", "+s"}, {"all.txt", "+rhs"},
                          {"plain.txt", "-r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteTree(SourceDisk(), {{c.file, "first", kTimeNs}}));
        ASSERT_TRUE(pair_->Source().SetDosAttributes("data", c.file, c.modes));
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "first pass" : "second pass, source changed");
            if (pass == 1) {
                // A changed source over a destination that may be read-only.
                ASSERT_TRUE(pair_->Source().SetDosAttributes("data", c.file, "-r"));
                // 10,000,000 ns is 10 ms, or 100,000 ticks, far above the step of either
                // destination. The size changes as well, from 5 to 6 bytes, so the second pass has
                // to copy.
                ASSERT_TRUE(WriteTree(SourceDisk(), {{c.file, "second", kTimeNs + 10000000}}));
                ASSERT_TRUE(pair_->Source().SetDosAttributes("data", c.file, c.modes));
            }
            EXPECT_EQ(Copy(c.file), CopyDone);
            const platform::FileInfo s = Info(SourcePath(c.file));
            const platform::FileInfo d = Info(DestPath(c.file));
            EXPECT_EQ(d.attributes & kShownBits, s.attributes & kShownBits)
                << std::hex << s.attributes << " " << d.attributes;
            // Dropping the last tick digit compares whole microseconds: times ending in 1234567
            // and 1234560 both give 123456.
            EXPECT_EQ(s.times.lastWrite / 10, d.times.lastWrite / 10);
            EXPECT_EQ(ReadWholeFile(DestDisk() + "/" + c.file), pass == 0 ? "first" : "second");
            EXPECT_EQ(Copy(c.file), CopySkipped);
        }
    }
}

TEST_P(FileCopySmbTest, AnExistingReadOnlyDestinationIsReplaced) {
    // The earlier copy is made through the server, as an earlier pass made it.
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"r.txt", "old", kTimeNs - 50000000000LL}}));
    ASSERT_EQ(Copy("r.txt"), CopyDone);
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"r.txt", "new content", kTimeNs}}));
    // Only the destination is made read-only. The source stays plain, so the replaced file must
    // end with none of the shown bits.
    ASSERT_EQ(platform::Files().SetAttributes(DestPath("r.txt"), platform::kAttrReadOnly), platform::kSuccess);
    ASSERT_TRUE(Info(DestPath("r.txt")).attributes & platform::kAttrReadOnly);

    EXPECT_EQ(Copy("r.txt"), CopyDone);
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/r.txt"), "new content");
    EXPECT_EQ(Info(DestPath("r.txt")).attributes & kShownBits, 0u);
    EXPECT_EQ(Copy("r.txt"), CopySkipped);
}

TEST_P(FileCopySmbTest, AStopDuringALargeCopyLeavesTheEarlierCopyIntact) {
    // Large enough that a loaded machine still gets the stop in before the copy's end:
    // 200 MiB went by in a fifth of a second on loopback, and once ended first.
    constexpr uint64_t kSize = 2ull << 30;
    ASSERT_TRUE(MakeSparseFile(SourceDisk() + "/big.bin", kSize));
    ASSERT_TRUE(WriteTree(DestDisk(), {{"big.bin", "earlier copy", kTimeNs}}));

    std::atomic<uint64_t> bytes{0};
    CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
    std::thread copier([&] { result = Copy("big.bin", 0, &bytes); });
    // Kept in a variable and asserted only after the join: a fatal assertion would return while
    // the thread is still joinable, and its destructor would end the whole program.
    const bool started = WaitFor([&] { return bytes.load() > 0; }, std::chrono::seconds(60));
    cancel_.store(1);
    copier.join();

    ASSERT_TRUE(started);
    // Guards the test itself: had all 2 GiB gone through, the stop would have come too late to
    // show anything.
    EXPECT_LT(bytes.load(), kSize) << "the copy ended before the stop";
    EXPECT_EQ(result, CopyCancelled);
    EXPECT_EQ(cancel_.load(), 1);
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/big.bin"), "earlier copy");
    EXPECT_EQ(Partials(DestDisk()), 0u);
}

TEST_P(FileCopySmbTest, AStalledTransferIsAbandonedAndTheNextFileCopies) {
    // The client's own request time-out decides how long a blocked read lasts
    // after the watchdog gave up; kept short here, set before the session exists.
    constexpr int kSmbTimeoutMs = 3000;
    constexpr uint32_t kWatchdogMs = 1500;
    source_.Disconnect();
    platform::SmbSession::Instance().SetTimeoutMs(kSmbTimeoutMs);
    // A destructor restores the time-out, so it also runs when a failed assertion leaves the test
    // early and later tests do not inherit the short one.
    struct RestoreTimeout {
        ~RestoreTimeout() { platform::SmbSession::Instance().SetTimeoutMs(20000); }
    } restoreTimeout;
    ASSERT_TRUE(source_.Connect(false));
    // 1500 ms is below the client's 3000 ms, so the watchdog is due before the blocked request
    // times out by itself.
    context_.copyWatchdogMs = kWatchdogMs;
    ASSERT_TRUE(MakeSparseFile(SourceDisk() + "/stall.bin", 200ull << 20));
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"next.txt", "next", kTimeNs}}));

    std::atomic<uint64_t> bytes{0};
    CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
    Clock::time_point stoppedAt, endedAt;
    std::thread copier([&] {
        result = Copy("stall.bin", 0, &bytes);
        endedAt = Clock::now();
    });
    // The stop and join come before FAIL, which returns at once and must not leave a running
    // thread behind.
    if (!WaitFor([&] { return bytes.load() > 0; }, std::chrono::seconds(60))) {
        cancel_.store(1);
        copier.join();
        FAIL() << "the copy never started";
    }
    {
        // Stopped only once bytes have moved, so the stall hits a transfer under way. The join
        // lies inside this scope, so the copy has to end while the server is still stopped, not
        // because it came back.
        Stall stopped(pair_->Source().ConnectionPids());
        stoppedAt = Clock::now();
        // EXPECT rather than ASSERT, since returning here would destroy a thread not yet joined.
        EXPECT_GT(stopped.Count(), 0u);
        copier.join();
    }  // the server continues here, also when an expectation above failed

    const auto afterStop = std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - stoppedAt).count();
    std::cout << "stalled copy ended " << afterStop << " ms after the server stopped (watchdog " << kWatchdogMs
              << " ms, SMB time-out " << kSmbTimeoutMs << " ms)\n";
    EXPECT_EQ(result, CopyError);
    // The last progress may come shortly before stoppedAt is read, so the watchdog's wait can
    // begin earlier than this measurement. With 60 ms between them the result is about 1440 ms,
    // which the 100 ms allowance accepts.
    EXPECT_GE(afterStop, static_cast<long long>(kWatchdogMs) - 100);
    // Giving up on one file must not look like the user's stop, or the next copy would be
    // cancelled too.
    EXPECT_EQ(cancel_.load(), 0);
    EXPECT_LT(bytes.load(), 200ull << 20);
    EXPECT_FALSE(fs::exists(DestDisk() + "/stall.bin"));
    EXPECT_EQ(Partials(DestDisk()), 0u);

    // Uses the same connections, with the server running again, to show that the abandoned
    // transfer does not block later files.
    EXPECT_EQ(Copy("next.txt"), CopyDone);
    EXPECT_EQ(ReadWholeFile(DestDisk() + "/next.txt"), "next");
}

}  // namespace
}  // namespace velunor::test
