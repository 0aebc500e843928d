// What the fakes offer beyond the shared suite: injected refusals and a stalled copy.
#include <gtest/gtest.h>

#include <thread>

#include "fs_env.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "platform/real_file_system.h"
#include "platform/thread.h"

namespace velunor::platform {
namespace {

// Runs the copy on a worker and follows it through two events: WaitAny gives 0 for progress and 1
// for the worker's end.
TEST(FakeFileSystem, StalledCopyEndsOnCancelWithNothingWritten) {
    FakeFileSystem fs;
    fs.AddFile("\\\\?\\UNC\\NAS01\\data\\big", std::string(100, 'x'), 1000);
    fs.AddFolder("\\\\?\\/dst");
    fs.StallCopies(true);
    std::atomic<int32_t> cancel{0};
    Event progress(Event::ResetMode::Manual);
    Thread worker;
    ASSERT_TRUE(worker.Start([&] {
        return static_cast<int32_t>(fs.Copy({"\\\\?\\UNC\\NAS01\\data\\big", "\\\\?\\/dst/big"},
                                            [&](uint64_t, uint64_t) { progress.Set(); }, &cancel));
    }));
    // Waiting for the first progress proves the copy is under way, so the cancel below meets a
    // running copy and not one still to start.
    ASSERT_EQ(Event::WaitAny({&progress, &worker.Ended()}, 10000), 0);
    // The event is manual-reset, so without this the next wait would return 0 at once from the old
    // signal.
    progress.Reset();
    EXPECT_EQ(Event::WaitAny({&progress, &worker.Ended()}, 50), kWaitTimeout);  // stalled: no more progress
    cancel = 1;
    ASSERT_TRUE(worker.WaitEnd(10000));
    // The worker hands back the error code as a signed exit code, hence the same cast on both
    // sides.
    EXPECT_EQ(worker.ExitCode(), static_cast<int32_t>(kRequestAborted));
    EXPECT_FALSE(fs.Exists("\\\\?\\/dst/big"));
}

TEST(FakeFileSystem, RefusesWhatATestAsksFor) {
    FakeFileSystem fs;
    fs.AddFolder("\\\\?\\UNC\\h\\s\\locked");
    // The refusal is set with the plain UNC path while the listing is opened with the long
    // "\\?\UNC" form, so the fake has to treat both as one folder.
    fs.FailOn(FakeOp::List, "\\\\h\\s\\locked", kAccessDenied);
    ErrorCode err = 0;
    EXPECT_FALSE(fs.OpenListing("\\\\?\\UNC\\h\\s\\locked", err));
    EXPECT_EQ(err, kAccessDenied);
    // A code of 0 lifts the refusal, and the same listing then opens.
    fs.FailOn(FakeOp::List, "\\\\h\\s\\locked", 0);
    EXPECT_TRUE(fs.OpenListing("\\\\?\\UNC\\h\\s\\locked", err));
}

TEST(FakeNetworkClient, ConnectCancelAndListLikeTheRealClient) {
    FakeNetworkClient net;
    net.AddHost("NAS01", {{"data", ShareType::Disk}, {"print$", ShareType::Disk}}, "u", "p");
    std::vector<ShareEntry> shares;
    // A known host without a connection and an unknown host must give different errors.
    EXPECT_EQ(net.ListShares("NAS01", shares), kAccessDenied);  // no connection held
    EXPECT_EQ(net.ListShares("NOHOST", shares), kBadNetPath);
    EXPECT_EQ(net.AddConnection("\\\\NAS01\\IPC$", "u", "bad"), kAccessDenied);
    EXPECT_EQ(net.AddConnection("\\\\NAS01\\IPC$", "u", "p"), 0u);
    // The host was added in capitals, so this also checks that its name is matched without regard
    // to case.
    EXPECT_EQ(net.ListShares("nas01", shares), 0u);
    // Two shares were added; the third comes from the fake itself.
    EXPECT_EQ(shares.size(), 3u);
    // One failure is armed, so the first connect fails although its password is right, and the
    // same call then succeeds.
    net.FailNextConnects(1, kLogonFailure);
    EXPECT_EQ(net.AddConnection("\\\\NAS01\\data", "u", "p"), kLogonFailure);
    EXPECT_EQ(net.AddConnection("\\\\NAS01\\data", "u", "p"), 0u);
    // Cancelling by another spelling drops the connection, which the second cancel proves by
    // finding none.
    EXPECT_EQ(net.CancelConnection("\\\\NAS01\\DATA"), 0u);
    EXPECT_EQ(net.CancelConnection("\\\\NAS01\\data"), kNoSuchConnection);
}

// A listing (its first entry read) and a look at `root`; counts what failed.
std::unique_ptr<DirListing> ListAndLook(const std::string& root, std::atomic<int>& failures) {
    ErrorCode err = 0;
    auto listing = RealFileSystem().OpenListing(root, err);
    DirEntry e;
    // Next is not called when the listing failed to open. One call can add two failures, one here
    // and one for GetInfo.
    if (!listing || listing->Next(e) != 0) ++failures;
    FileInfo info;
    if (RealFileSystem().GetInfo(root, info) != 0) ++failures;
    // Returning the listing keeps it open during GetInfo, so the two uses overlap on purpose; it
    // also outlives the temporary RealFileSystem that opened it.
    return listing;
}

TEST(SharedSmbContext, CallsFromManyThreadsShareOneContext) {
    using testing::SmbServers;
    if (!SmbServers::Available()) GTEST_SKIP() << "SMB servers not available";
    const std::string root = "\\\\?\\UNC\\" + SmbServers::DestHost() + "\\backup";
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads of 20 rounds make 80 listings and 80 looks. Failures go into an atomic
        // counter that is checked after the joins, and the captured locals outlive the threads for
        // the same reason.
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) ListAndLook(root, failures);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace velunor::platform
