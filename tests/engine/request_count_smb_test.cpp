// SMB requests per copied small file, counted in each server's own log: every
// SMB2 request smbd dispatches is logged (class smb2 at level 10) before it is
// answered, so the count is complete once the copy has returned.
//
// What a new file costs through libsmbclient, one CREATE/.../CLOSE per call by
// name. Destination, for a file its folder's listing shows absent with no side
// file beside it (as the walk sees most new files): the file itself, created
// under its own name only if that is free (CREATE, WRITE, CLOSE), the times
// (dos_attr for the creation time, with a stat libsmbclient makes before its
// write, then utimes for the exact access and last-write times: 9), and the
// attributes where the file has any (chmod, 3): 12, or 15 with attributes. A file
// with attributes whose times are whole seconds takes one dos_attr write for all
// (6): 9.
// Without a listing the copy decision looks first (1: the CREATE fails), and the
// data goes to a temporary file renamed into place (3 more): 16. Source: the read
// (CREATE, READ, CLOSE) and the look after it that tells a file changed during
// its copy (3), which must come after the close: while the file is open Samba
// answers with its old write time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <vector>

#include "engine/base/copy_job.h"
#include "engine/walk/destination_listing.h"
#include "engine/copy/file_copy.h"
#include "engine/copy/files_match.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "net/share.h"
#include "platform/services.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

constexpr long long kTimeNs = 1700000000123456700LL;
constexpr const char* kRequestLogging = "log level = 1 smb2:10\n";
constexpr const char* kDispatchMark = "opcode[";

// Every line of a server's logs, file by file.
void ForEachLogLine(const SambaServer& server, const std::function<void(const std::string&)>& take) {
    for (const auto& entry : fs::directory_iterator(server.StateDir() + "/log")) {
        if (entry.path().filename().string().rfind("log.", 0) != 0) continue;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);) take(line);
    }
}

// The requests a server's log shows so far, by operation name.
std::map<std::string, size_t> LoggedRequests(const SambaServer& server) {
    std::map<std::string, size_t> counts;
    ForEachLogLine(server, [&counts](const std::string& line) {
        size_t at = line.find(kDispatchMark);
        if (at == std::string::npos) return;
        at += std::string(kDispatchMark).size();
        counts[line.substr(at, line.find(']', at) - at)]++;
    });
    return counts;
}

// The requests a server has dispatched so far. smbd may write a request's log line
// after its reply has gone out, so on a loaded machine the last request of a copy can
// show up late, inside the next copy's count: the log is read until it stands still.
std::map<std::string, size_t> Requests(const SambaServer& server) {
    auto counts = LoggedRequests(server);
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto again = LoggedRequests(server);
        if (again == counts) break;
        counts = std::move(again);
    }
    return counts;
}

// What `after` holds beyond `before`, and the total.
size_t Added(const std::map<std::string, size_t>& before, const std::map<std::string, size_t>& after,
             std::string& detail) {
    size_t total = 0;
    detail.clear();
    for (const auto& [name, n] : after) {
        auto it = before.find(name);
        const size_t added = n - (it == before.end() ? 0 : it->second);
        // The client's keep-alive comes on a timer, not from the copy.
        if (added == 0 || name == "SMB2_OP_KEEPALIVE") continue;
        total += added;
        detail += name + " " + std::to_string(added) + "  ";
    }
    return total;
}

// How often each smbd process was asked to open the share's root by name, from
// the servers' request logs (one smbd process per connection).
std::map<std::string, size_t> RootOpensByProcess(const SambaServer& server) {
    std::map<std::string, size_t> opens;
    std::string pid;  // from each entry's header line; a file starts with one
    ForEachLogLine(server, [&opens, &pid](const std::string& line) {
        if (const size_t at = line.find("pid="); at != std::string::npos && line[0] == '[')
            pid = line.substr(at + 4, line.find(',', at) - at - 4);
        if (line.find("smbd_smb2_create_send: name []") != std::string::npos) ++opens[pid];
    });
    return opens;
}

class RequestCountSmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceExtraGlobalConfig = kRequestLogging;
        options.destExtraGlobalConfig = kRequestLogging;
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        source_ = Share("127.0.0.2", "data", "nasuser", "naspass");
        dest_ = Share("127.0.0.3", "backup", "fsuser", "fspass");
        ASSERT_TRUE(source_.Connect(false));
        ASSERT_TRUE(dest_.Connect(false));
    }
    void TearDown() override {
        source_.Disconnect();
        dest_.Disconnect();
    }

    // A share's root folder as the tree walk lists it.
    static std::map<std::string, platform::FileInfo> List(const CShare& share) {
        std::map<std::string, platform::FileInfo> out;
        platform::ErrorCode error = platform::kSuccess;
        auto listing = platform::Files().OpenListing(share.GetExtendedRemoteName(), error);
        EXPECT_NE(listing, nullptr);
        if (!listing) return out;
        platform::DirEntry entry;
        while (listing->Next(entry) == platform::kSuccess) out[entry.name] = entry.info;
        return out;
    }

    // `state` is what the walk would know of the destination; unknown: the copy
    // decision looks.
    CopyResult Copy(const std::string& name, const platform::FileInfo& listed,
                    const platform::DestinationState& state = platform::DestinationState()) {
        CopyRequest request;
        request.source = source_.GetExtendedRemoteName() + "\\" + name;
        request.destination = dest_.GetExtendedRemoteName() + "\\" + name;
        request.sourceInfo = listed;
        request.destinationState = state;
        return CopyOneFile(request, &cancel_, CopyOptions{});
    }

    // A pass of the whole "data" share into backup, as a run makes it.
    static PassReport PassToBackup(bool mirror = false) {
        CopyJob job;
        job.mirror = mirror ? 1 : 0;
        job.sources = {Share("127.0.0.2", "data", "nasuser", "naspass")};
        job.destination = Destination::OnShare(Share("127.0.0.3", "backup", "fsuser", "fspass"));
        job.logFolder = pair_->NewTempDir("logs");
        return RunPass(job);
    }

    static SambaPair* pair_;
    CShare source_, dest_;
    CancelFlag cancel_{0};
};
SambaPair* RequestCountSmbTest::pair_ = nullptr;

TEST_F(RequestCountSmbTest, ANewSmallFileTakesFewRequestsAtEachServer) {
    struct Case {
        const char* name;
        const char* attributes;  // as smbclient setmode takes them; empty: none
        bool listed;             // the destination folder's listing is known, as in a pass
        long long timeNs;        // access and last-write
        size_t atSource;
        size_t atDest;
    };
    // Whole seconds with attributes: one dos_attr write carries the times and the attributes.
    constexpr long long kWholeSecondNs = 1700000000000000000LL;
    const Case cases[] = {
        {"plain.txt", "", true, kTimeNs, 6, 12},
        {"plain2.txt", "", true, kTimeNs, 6, 12},
        {"marked.txt", "+hr", true, kTimeNs, 6, 15},
        {"looked.txt", "", false, kTimeNs, 6, 16},
        {"whole.txt", "", true, kWholeSecondNs, 6, 12},
        {"whole-marked.txt", "+hr", true, kWholeSecondNs, 6, 9},
    };
    const std::string data(4096, 'q');
    std::vector<SampleFile> tree{{"first.txt", data, kTimeNs}};
    for (const Case& c : cases) tree.push_back({c.name, data + c.name, c.timeNs});
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), tree));
    for (const Case& c : cases) {
        // A creation time of its own, years before the last write, that the copy must carry.
        platform::FileTimes times;
        times.creation = platform::FileTimeFromUnix(1500000000, 0);
        times.lastAccess = times.lastWrite = platform::FileTimeFromUnix(c.timeNs / 1000000000, c.timeNs % 1000000000);
        ASSERT_EQ(platform::Files().SetTimes(source_.GetExtendedRemoteName() + "\\" + c.name, times),
                  platform::kSuccess);
        if (*c.attributes) ASSERT_TRUE(pair_->Source().SetDosAttributes("data", c.name, c.attributes));
    }
    auto listed = List(source_);
    // Brings up both connections, so that what follows counts the file alone.
    ASSERT_EQ(Copy("first.txt", listed["first.txt"]), CopyDone);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(listed.count(c.name), 1u);
        // On a loaded machine a transfer is now and then split in two (one READ or WRITE
        // more, about one run in ten under a parallel build): the count is the fewest of up
        // to three copies of the file into the same absent destination. A change in the
        // copy's own requests shows in every one of them.
        size_t atSource = 0, atDest = 0;
        std::string sourceDetail, destDetail;
        for (int attempt = 0; attempt < 3; ++attempt) {
            fs::remove(pair_->Dest().SharePath("backup") + "/" + c.name);
            const platform::DestinationState state =
                c.listed ? DestinationListing(dest_.GetExtendedRemoteName()).StateFor(c.name, 0)
                         : platform::DestinationState();
            ASSERT_EQ(state.ClearForNewFile(), c.listed);
            const auto sourceBefore = Requests(pair_->Source());
            const auto destBefore = Requests(pair_->Dest());
            ASSERT_EQ(Copy(c.name, listed[c.name], state), CopyDone);
            std::string sourceNow, destNow;
            const size_t source = Added(sourceBefore, Requests(pair_->Source()), sourceNow);
            const size_t dest = Added(destBefore, Requests(pair_->Dest()), destNow);
            std::cout << "requests for " << c.name << ": source " << source << " (" << sourceNow
                      << "), destination " << dest << " (" << destNow << ")\n";
            if (attempt == 0 || source + dest < atSource + atDest) {
                atSource = source;
                atDest = dest;
                sourceDetail = sourceNow;
                destDetail = destNow;
            }
            if (atSource <= c.atSource && atDest <= c.atDest) break;
        }
        EXPECT_GT(atSource, 0u) << "the server's request log is not being written";
        EXPECT_LE(atSource, c.atSource) << sourceDetail;
        EXPECT_LE(atDest, c.atDest) << destDetail;

        // Nothing of the copy was given up for the saving (times first: reading
        // the copy moves its access time).
        const std::string destination = dest_.GetExtendedRemoteName() + "\\" + c.name;
        const platform::FileInfo there = List(dest_)[c.name];
        EXPECT_EQ(listed[c.name].times.creation, platform::FileTimeFromUnix(1500000000, 0));
        EXPECT_EQ(there.times.creation / 10000000, listed[c.name].times.creation / 10000000);
        EXPECT_EQ(there.times.lastAccess / 10, listed[c.name].times.lastAccess / 10);
        std::ifstream copied(pair_->Dest().SharePath("backup") + "/" + c.name, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, data + c.name);
        EXPECT_TRUE(FilesMatch(listed[c.name], destination));
        platform::FileInfo info;
        ASSERT_EQ(platform::Files().GetInfo(destination, info), platform::kSuccess);
        constexpr uint32_t kShown = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;
        EXPECT_EQ(info.attributes & kShown, listed[c.name].attributes & kShown);
    }
}

// A file's times and attributes go over the share's own connection: the first copy
// on a fresh session sets up no second one at the destination (libsmbclient's
// attribute calls open one to IPC$, with an LSA pipe, on first use), and what it
// carries arrives all the same.
TEST_F(RequestCountSmbTest, TimesAndAttributesOpenNoSecondConnectionToTheDestination) {
    const std::string name = "fresh-session.txt";
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), {{name, "fresh", kTimeNs}}));
    platform::FileTimes times;
    times.creation = platform::FileTimeFromUnix(1500000000, 0);
    times.lastAccess = times.lastWrite = platform::FileTimeFromUnix(kTimeNs / 1000000000, kTimeNs % 1000000000);
    ASSERT_EQ(platform::Files().SetTimes(source_.GetExtendedRemoteName() + "\\" + name, times), platform::kSuccess);
    ASSERT_TRUE(pair_->Source().SetDosAttributes("data", name, "+hr"));
    fs::remove(pair_->Dest().SharePath("backup") + "/" + name);
    // Both shares connected again on sessions of their own.
    source_.Disconnect();
    dest_.Disconnect();
    ASSERT_TRUE(source_.Connect(false));
    ASSERT_TRUE(dest_.Connect(false));
    const auto listed = List(source_);
    ASSERT_EQ(listed.count(name), 1u);
    const platform::DestinationState state = DestinationListing(dest_.GetExtendedRemoteName()).StateFor(name, 0);

    const auto before = Requests(pair_->Dest());
    ASSERT_EQ(Copy(name, listed.at(name), state), CopyDone);
    const auto after = Requests(pair_->Dest());
    std::string detail;
    Added(before, after, detail);
    std::cout << "requests at the destination for a first copy: " << detail << "\n";
    // The copy's worker process connects for itself; nothing else does.
    const size_t connections = after.at("SMB2_OP_NEGPROT") - (before.count("SMB2_OP_NEGPROT") ? before.at("SMB2_OP_NEGPROT") : 0);
    EXPECT_LE(connections, 1u) << detail;
    const std::string destination = dest_.GetExtendedRemoteName() + "\\" + name;
    const platform::FileInfo there = List(dest_)[name];
    EXPECT_EQ(there.times.creation / 10000000, times.creation / 10000000);
    EXPECT_TRUE(FilesMatch(listed.at(name), destination));
    platform::FileInfo info;
    ASSERT_EQ(platform::Files().GetInfo(destination, info), platform::kSuccess);
    EXPECT_EQ(info.attributes & (platform::kAttrReadOnly | platform::kAttrHidden),
              platform::kAttrReadOnly | platform::kAttrHidden);
}

// A share checked and let go keeps its session for the connection that follows (a
// command-line run checks its shares just before it starts); one disconnected
// sets a new one up.
TEST_F(RequestCountSmbTest, AReleasedShareKeepsItsSessionForTheNextConnection) {
    struct Case {
        const char* name;
        bool release;
        bool newSession;
    };
    const Case cases[] = {{"released", true, false}, {"disconnected", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CShare share = Share("127.0.0.2", "data", "nasuser", "naspass");
        ASSERT_EQ(share.TryConnect(true), platform::kSuccess);
        if (c.release) ASSERT_TRUE(share.Release());
        else ASSERT_TRUE(share.Disconnect());
        const auto before = Requests(pair_->Source());
        ASSERT_EQ(share.TryConnect(true), platform::kSuccess);
        std::string detail;
        Added(before, Requests(pair_->Source()), detail);
        EXPECT_EQ(detail.find("SMB2_OP_SESSSETUP") != std::string::npos, c.newSession) << detail;
        share.Disconnect();
    }
}

// A pass that finds nothing to copy lists each destination folder once
// instead of asking the destination about every file.
TEST_F(RequestCountSmbTest, ANoOpPassAsksTheDestinationNothingPerFile) {
    constexpr size_t kFiles = 100;
    const std::string sourceDisk = pair_->Source().SharePath("data");
    for (const auto& entry : fs::directory_iterator(sourceDisk)) fs::remove_all(entry.path());
    std::vector<SampleFile> tree;
    for (size_t i = 0; i < kFiles; ++i) tree.push_back({"many/f" + std::to_string(i) + ".txt", "data", kTimeNs});
    ASSERT_TRUE(WriteTree(sourceDisk, tree));
    source_.Disconnect();
    dest_.Disconnect();

    auto pass = [] { return PassToBackup(); };
    PassReport first = pass();
    ASSERT_EQ(first.runResult, RunResult::Done) << first.resultLog;
    const auto before = Requests(pair_->Dest());
    PassReport second = pass();
    std::string detail;
    const size_t atDest = Added(before, Requests(pair_->Dest()), detail);
    std::cout << "requests at the destination for a no-op pass over " << kFiles << " files: " << atDest << " ("
              << detail << ")\n";
    EXPECT_EQ(second.runResult, RunResult::Done) << second.resultLog;
    EXPECT_FALSE(second.differences) << second.resultLog;
    EXPECT_GT(atDest, 0u);
    EXPECT_LT(atDest, kFiles) << detail;
}

// A mirror compares the listings the pass takes anyway: over an unchanged tree it asks
// the destination exactly what a pass without it asks.
TEST_F(RequestCountSmbTest, ANoOpMirrorAsksTheDestinationNothingMore) {
    const std::string sourceDisk = pair_->Source().SharePath("data");
    for (const auto& entry : fs::directory_iterator(sourceDisk)) fs::remove_all(entry.path());
    std::vector<SampleFile> tree;
    for (size_t i = 0; i < 60; ++i)
        tree.push_back({"many/sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", "data", kTimeNs});
    ASSERT_TRUE(WriteTree(sourceDisk, tree));
    source_.Disconnect();
    dest_.Disconnect();
    ASSERT_EQ(PassToBackup().runResult, RunResult::Done);

    std::map<bool, size_t> asked;
    for (const bool mirror : {false, true, false, true}) {
        const auto before = Requests(pair_->Dest());
        PassReport pass = PassToBackup(mirror);
        ASSERT_EQ(pass.runResult, RunResult::Done) << pass.resultLog;
        std::string detail;
        const size_t atDest = Added(before, Requests(pair_->Dest()), detail);
        std::cout << (mirror ? "mirror" : "plain") << " no-op pass: " << atDest << " (" << detail << ")\n";
        // The same each time: the smallest of two, as a request logged late may fall to the next.
        asked[mirror] = asked.count(mirror) ? std::min(asked[mirror], atDest) : atDest;
    }
    EXPECT_EQ(asked[true], asked[false]);
}

// Folders: what the parent's listing said of a destination folder is not asked again,
// and a folder just made is not listed. A first pass into an empty destination lists none
// of its new folders; a pass that finds nothing asks no more than each folder's
// listing (here: far fewer looks at single entries than there are folders).
TEST_F(RequestCountSmbTest, FoldersAreNotAskedWhatTheirParentsListingTold) {
    constexpr int kFolders = 20;
    const std::string sourceDisk = pair_->Source().SharePath("data");
    const std::string destDisk = pair_->Dest().SharePath("backup");
    for (const std::string& disk : {sourceDisk, destDisk})
        for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
    std::vector<SampleFile> tree;
    for (int i = 0; i < kFolders; ++i)
        for (int j = 0; j < 3; ++j)
            tree.push_back({"top/d" + std::to_string(i) + "/f" + std::to_string(j) + ".txt", "data", kTimeNs});
    ASSERT_TRUE(WriteTree(sourceDisk, tree));
    source_.Disconnect();
    dest_.Disconnect();

    auto pass = [] { return PassToBackup(); };
    struct Count {
        size_t total;
        std::map<std::string, size_t> added;
    };
    auto counted = [&](const std::function<PassReport()>& run, PassReport& report) {
        const auto before = Requests(pair_->Dest());
        report = run();
        const auto after = Requests(pair_->Dest());
        std::string detail;
        Count c{Added(before, after, detail), {}};
        for (const auto& [name, n] : after) c.added[name] = n - (before.count(name) ? before.at(name) : 0);
        std::cout << "requests at the destination: " << c.total << " (" << detail << ")\n";
        return c;
    };
    PassReport first, second;
    const Count copy = counted(pass, first);
    ASSERT_EQ(first.runResult, RunResult::Done) << first.resultLog;
    ASSERT_TRUE(fs::exists(destDisk + "/data/top/d7/f2.txt"));
    // Only the connection's probe of the share root lists anything (two per folder before).
    const size_t listings = copy.added.count("SMB2_OP_QUERY_DIRECTORY") ? copy.added.at("SMB2_OP_QUERY_DIRECTORY") : 0;
    EXPECT_LT(listings, static_cast<size_t>(kFolders) / 2);

    const Count noOp = counted(pass, second);
    EXPECT_EQ(second.runResult, RunResult::Done) << second.resultLog;
    EXPECT_FALSE(second.differences) << second.resultLog;
    const size_t singleLooks = noOp.added.count("SMB2_OP_GETINFO") ? noOp.added.at("SMB2_OP_GETINFO") : 0;
    EXPECT_LT(singleLooks, static_cast<size_t>(kFolders) / 2);
}

// A pass opens the source share's root by name three times on the walk's
// connection: libsmbclient's own look when it connects to the share, the
// connection's look, and the walk's listing. The root's own number, wanted for
// telling a link back to it, comes from its "." entry, and the walk's listing
// is the proof that the root can be listed (it took five: a probe listing and
// a look for the number besides).
TEST_F(RequestCountSmbTest, APassOpensTheSourceRootOnlyToConnectAndToListIt) {
    const std::string sourceDisk = pair_->Source().SharePath("data");
    for (const auto& entry : fs::directory_iterator(sourceDisk)) fs::remove_all(entry.path());
    ASSERT_TRUE(WriteTree(sourceDisk, {{"a.txt", "a", kTimeNs}, {"sub/b.txt", "b", kTimeNs}}));
    source_.Disconnect();
    dest_.Disconnect();

    const auto before = RootOpensByProcess(pair_->Source());
    PassReport report = PassToBackup();
    ASSERT_EQ(report.runResult, RunResult::Done) << report.resultLog;
    Requests(pair_->Source());  // until the log stands still
    const auto after = RootOpensByProcess(pair_->Source());
    size_t most = 0;
    for (const auto& [pid, n] : after) {
        const size_t added = n - (before.count(pid) ? before.at(pid) : 0);
        std::cout << "source root opened by smbd " << pid << ": " << added << "\n";
        most = std::max(most, added);
    }
    // The walk's connection; the totals count's and the file workers' open it less.
    EXPECT_EQ(most, 3u);
}

}  // namespace
}  // namespace velunor::test
