// Runs with stand-in services take the users' path: their copies, their count
// and their listings ahead are served by the worker service, on threads of this
// process, and such a worker leaves its owner's own settings as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/copy/file_copy.h"
#include "engine/forwarding_file_system.h"
#include "engine/walk/listing_prefetch.h"
#include "engine/walk/source_totals.h"
#include "engine/workers/worker_channel.h"
#include "fakes/fake_file_system.h"
#include "fakes/stand_in_run.h"
#include "platform/connection_table.h"

namespace velunor {
namespace {

// The first three tests run one part of the engine over a fake file system and then check which
// threads did the work. WorkerOnlyFiles stands between the run and the fake: it counts each
// listing and copy by the calling thread, then passes the call on unchanged. StandInRun hands that
// wrapper to the engine, so the counters see what the engine asks for. The last test skips the
// engine parts and speaks to one worker directly over a channel.
constexpr platform::FileTime kTime = 133000000000000000ULL;

// Notes the calls the stand-in got from a thread other than a worker's.
class WorkerOnlyFiles final : public test::ForwardingFileSystem {
public:
    using ForwardingFileSystem::ForwardingFileSystem;
    std::unique_ptr<platform::DirListing> OpenListing(const std::string& folder, ErrorCode& error) override {
        Note(listings_);
        return inner_.OpenListing(folder, error);
    }
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        Note(copies_);
        return inner_.Copy(order, progress, cancel);
    }
    // Atomic because several worker threads may count at the same time as the test thread reads.
    struct Calls {
        std::atomic<int> onWorkers{0};
        std::atomic<int> elsewhere{0};
    };
    const Calls& Listings() const { return listings_; }
    const Calls& Copies() const { return copies_; }

private:
    // The conditional yields one of the two counters by reference, so the increment changes the
    // counter itself and not a copy.
    static void Note(Calls& calls) { ++(OnThreadWorker() ? calls.onWorkers : calls.elsewhere); }
    Calls listings_, copies_;
};

// The remote names this process holds connections for.
std::vector<std::string> Connected() {
    std::vector<std::string> names;
    for (const auto& [name, credentials] : platform::ConnectionTable::Instance().Entries()) names.push_back(name);
    return names;
}

class StandInWorkersTest : public ::testing::Test {
protected:
    // run_ takes the address of files_, and files_ refers to fake_, so the three must stay
    // declared in this order: each exists before the next one needs it, and run_ is destroyed
    // first.
    StandInWorkersTest() : run_({&files_, nullptr, nullptr, nullptr}) {
        fake_.AddFolder("/dest");
        // File i is i + 1 bytes long, so a size or content tells which folder it came from: d4
        // holds "xxxxx" and d7 holds 8 bytes.
        for (size_t i = 0; i < ListingPrefetch::kStartWhenAhead + 6; ++i)
            fake_.AddFile(Folder(i) + "\\f.txt", std::string(i + 1, 'x'), kTime);
    }
    static std::string Folder(size_t i) { return "\\\\nas\\data\\d" + std::to_string(i); }

    platform::FakeFileSystem fake_;
    WorkerOnlyFiles files_{fake_};
    StandInRun run_;
};

TEST_F(StandInWorkersTest, ACopyIsMadeByAWorker) {
    CopyRequest request;
    request.source = "\\\\?\\UNC\\nas\\data\\d4\\f.txt";
    request.destination = "/dest\\f.txt";
    CancelFlag cancel{0};
    ASSERT_EQ(CopyOneFile(request, &cancel, {.context = run_.Context()}), CopyDone);
    std::string copied;
    ASSERT_TRUE(fake_.ReadFile("/dest\\f.txt", copied));
    EXPECT_EQ(copied, "xxxxx");
    EXPECT_EQ(files_.Copies().onWorkers.load(), 1);
    EXPECT_EQ(files_.Copies().elsewhere.load(), 0);
}

TEST_F(StandInWorkersTest, TheTotalsAreCountedByAWorker) {
    CShare share;
    share.host = "nas";
    share.SetShareName("data");
    CopyProgress progress;
    {
        // The block destroys the totals object before the checks below read the results. The wait
        // ends after at most 1000 sleeps of 10 ms, about 10 seconds.
        SourceTotals totals({share}, progress, NamePatterns(), *run_.Context());
        for (int i = 0; i < 1000 && !progress.totalsKnown.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(progress.totalsKnown.load());
    const size_t folders = ListingPrefetch::kStartWhenAhead + 6;
    EXPECT_EQ(progress.totalFiles.load(), folders);
    // The sizes are 1, 2, ... n, so their sum is n(n + 1)/2; ten folders would give 55 bytes.
    EXPECT_EQ(progress.totalBytes.load(), folders * (folders + 1) / 2);
    EXPECT_GT(files_.Listings().onWorkers.load(), 0);
    EXPECT_EQ(files_.Listings().elsewhere.load(), 0);
}

TEST_F(StandInWorkersTest, FoldersAreListedAheadByWorkers) {
    CancelFlag stop{0};
    ListingPrefetch prefetch(2, {}, &stop, *run_.Context()->workers);
    std::vector<std::string> folders;
    // substr(1) drops one of the two leading backslashes, turning \\nas\data\d7 into
    // \\?\UNC\nas\data\d7.
    for (size_t i = 0; i < ListingPrefetch::kStartWhenAhead + 6; ++i)
        folders.push_back("\\\\?\\UNC" + Folder(i).substr(1));
    prefetch.Ask(folders, true);
    // The first listings of a worker still setting up are left to the walk.
    std::optional<std::vector<platform::DirEntry>> entries;
    // The folder is asked for again on every round, since an earlier request may have gone
    // unserved. 600 rounds of 50 ms allow about 30 seconds.
    for (int i = 0; i < 600 && !entries; ++i) {
        prefetch.Ask({folders[7]}, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        entries = prefetch.Take(folders[7]);
    }
    ASSERT_TRUE(entries.has_value()) << "no listing came from the workers";
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "f.txt");
    EXPECT_EQ((*entries)[0].info.size, 8u);
    EXPECT_EQ(files_.Listings().elsewhere.load(), 0);
}

// Its set-up is made of the owner's settings: a worker beside its owner takes
// it and changes none of them.
TEST_F(StandInWorkersTest, AWorkerBesideItsOwnerLeavesTheOwnersConnectionsAsTheyWere) {
    // The connection table is one instance for the whole process, so a worker on a thread here
    // would show up in it if it added the credentials from its set-up.
    const std::vector<std::string> before = Connected();
    WorkerChannel worker(ThreadWorkers());
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Setup(CurrentWorkerSetup(0, {{"\\\\nas\\data", platform::Credentials{"user", "secret"}}})));
    ASSERT_TRUE(worker.Send(WorkerList{"\\\\?\\UNC\\nas\\data\\d2"}));
    WorkerListed listed;
    const WorkerChannel::Rules rules{[] { return 100; }, [] { return WorkerChannel::Next::Wait; }, nullptr};
    ASSERT_EQ(worker.Await(listed, rules), WorkerChannel::Ending::Answered);
    EXPECT_EQ(listed.failure, platform::kSuccess);
    EXPECT_EQ(listed.entries.size(), 1u);
    EXPECT_EQ(Connected(), before);
}

}  // namespace
}  // namespace velunor
