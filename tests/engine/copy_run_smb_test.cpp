// Whole copy passes against the real test servers: a share to a local folder
// and to the other server, second passes, refusals and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/job/copy_run.h"
#include "engine/copy/copy_thread_pool.h"
#include "engine/copy/files_match.h"
#include "engine/forwarding_file_system.h"
#include "engine/run_harness.h"
#include "engine/walk/source_totals.h"
#include "engine/tree_builder.h"
#include "engine/workers/run_context.h"
#include "engine/workers/worker_channel.h"
#include "fakes/stand_in_run.h"
#include "fixture/samba_fixture.h"
#include "log/log_vocabulary.h"
#include "net/smb1_source.h"
#include "platform/error_codes.h"
#include "platform/security.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using platform::WM_COPY_FILE_DONE;
using platform::WM_COPY_FINISHED;
using platform::WM_COPY_SHARE_BEGIN;

class CopyRunSmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartPair(false); }
    static void StartPair(bool sourceSmb1Only) {
        SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}, {"総務", "", ""}};
        options.destShares = {{"backup", "", ""}};
        options.sourceSmb1Only = sourceSmb1Only;
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        for (const char* share : {"data", "総務"}) Wipe(pair_->Source().SharePath(share));
        Wipe(pair_->Dest().SharePath("backup"));
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), SampleTree(), SampleEmptyFolders()));
        for (auto [file, mode] : {std::pair{"hidden.txt", "+h"}, {"readonly.txt", "+r"}, {"system.txt", "+s"}}) {
            CommandResult r = pair_->Source().RunSmbClient(pair_->Source().Users().front(), "data",
                                                           std::string("setmode ") + file + " " + mode);
            ASSERT_TRUE(r.exitCode == 0 && r.output.find("NT_STATUS_") == std::string::npos) << r.output;
        }
        localDest_ = pair_->NewTempDir("dest");
        logFolder_ = pair_->NewTempDir("logs");
    }

    static void Wipe(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }

    CShare Source(const std::string& share, const std::string& password = "naspass") {
        CShare s;
        s.host = "127.0.0.2";
        s.shareName = share;
        s.BuildRemoteName();
        s.userName = "nasuser";
        s.password = password;
        return s;
    }

    CShare Dest() {
        CShare d;
        d.host = "127.0.0.3";
        d.SetShareName("backup");
        d.userName = "fsuser";
        d.password = "fspass";
        return d;
    }

    void FillLocalJob(CopyJob& job, std::vector<CShare> sources) {
        job.sources = std::move(sources);
        job.destination = Destination::LocalFolder(localDest_);
        job.recordCopiedFiles = 1;
        job.logFolder = logFolder_;
    }

    void FillRemoteJob(CopyJob& job, std::vector<CShare> sources, const std::string& password = "fspass") {
        FillLocalJob(job, std::move(sources));
        job.destination = Destination::OnShare(Share("127.0.0.3", "backup", "fsuser", password));
    }

    // Every sample file matches its copy: data, last-write time, size and read-only bit.
    void ExpectSameTree(const std::string& destShareRoot) {
        auto& files = platform::Files();
        // The runs disconnect their shares; the comparison needs its own connections.
        CShare source = Source("data");
        ASSERT_TRUE(source.Connect(false));
        CShare dest = Dest();
        ASSERT_TRUE(dest.Connect(false));
        for (const SampleFile& file : SampleTree()) {
            SCOPED_TRACE(file.relativePath);
            const std::string source = EnginePath("\\\\127.0.0.2\\data", file.relativePath);
            const std::string dest = EnginePath(destShareRoot, file.relativePath);
            EXPECT_TRUE(FilesMatch(source, dest));
            platform::FileInfo s, d;
            ASSERT_EQ(files.GetInfo(source, s), 0u);
            ASSERT_EQ(files.GetInfo(dest, d), 0u);
            EXPECT_EQ(s.size, d.size);
            // SMB destinations hold whole microseconds, local ones every 100 ns tick.
            const platform::FileTime precision = files.TimePrecision(dest);
            EXPECT_LE(precision, 10u);
            EXPECT_EQ(s.times.lastWrite / precision, d.times.lastWrite / precision);
            EXPECT_EQ(s.attributes & platform::kAttrReadOnly, d.attributes & platform::kAttrReadOnly);
        }
        for (const std::string& folder : SampleEmptyFolders())
            EXPECT_TRUE(files.Exists(EnginePath(destShareRoot, folder))) << folder;
        source.Disconnect();
        dest.Disconnect();
    }

    // The bytes of every sample file at a local copy.
    void ExpectSameData(const std::string& localRoot) {
        for (const SampleFile& file : SampleTree())
            EXPECT_EQ(ReadWholeFile(localRoot + "/" + file.relativePath), file.content) << file.relativePath;
    }

    static SambaPair* pair_;
    std::string localDest_;
    std::string logFolder_;
};
SambaPair* CopyRunSmbTest::pair_ = nullptr;

const size_t kSampleFiles = SampleTree().size();

// One line of the result log: an item word, " : " and a source path.
std::string Item(int word, const std::string& path) { return LoadString(word) + " : " + path + "\r\n"; }

TEST_F(CopyRunSmbTest, CopiesAShareToALocalFolderAndASecondPassCopiesNothing) {
    CopyJob job;
    FillLocalJob(job, {Source("data")});
    PassReport first = RunPass(job);
    EXPECT_EQ(first.runResult, RunResult::Done) << first.resultLog;
    EXPECT_FALSE(first.cancelled);
    EXPECT_TRUE(first.differences);
    EXPECT_EQ(first.Count(WM_COPY_SHARE_BEGIN), 1u);
    EXPECT_EQ(first.Count(WM_COPY_FILE_DONE), kSampleFiles);
    EXPECT_EQ(first.messages.back().message, WM_COPY_FINISHED);
    ExpectSameData(localDest_ + "/data");
    ExpectSameTree(localDest_ + "\\data");
    EXPECT_NE(first.resultLog.find(Item(IDS_ITEM_DONE, "\\\\127.0.0.2\\data\\資料\\報告書 2024.txt")),
              std::string::npos) << first.resultLog;

    CopyJob again;
    FillLocalJob(again, {Source("data")});
    again.logFolder = pair_->NewTempDir("logs");  // passes in one minute share their log files
    PassReport second = RunPass(again);
    EXPECT_EQ(second.runResult, RunResult::Done);
    EXPECT_FALSE(second.differences) << second.resultLog;
    EXPECT_EQ(second.Count(WM_COPY_FILE_DONE), kSampleFiles);
    EXPECT_EQ(second.resultLog.find(Item(IDS_ITEM_DONE, "\\\\127.0.0.2\\data\\readme.txt")), std::string::npos)
        << second.resultLog;
    EXPECT_NE(second.resultLog.find(Item(IDS_ITEM_SKIPPED, "\\\\127.0.0.2\\data\\readme.txt")), std::string::npos)
        << second.resultLog;
}

TEST_F(CopyRunSmbTest, CopiesAShareToTheOtherServerAndASecondPassCopiesNothing) {
    CopyJob job;
    FillRemoteJob(job, {Source("data")});
    PassReport first = RunPass(job);
    EXPECT_EQ(first.runResult, RunResult::Done) << first.resultLog;
    EXPECT_TRUE(first.differences);
    ExpectSameData(pair_->Dest().SharePath("backup") + "/data");
    ExpectSameTree("\\\\127.0.0.3\\backup\\data");

    CopyJob again;
    FillRemoteJob(again, {Source("data")});
    PassReport second = RunPass(again);
    EXPECT_EQ(second.runResult, RunResult::Done);
    EXPECT_FALSE(second.differences) << second.resultLog;
}

// The totals a progress display sets a pass against: counted by a worker process
// with the shares' own accounts, before the run has connected to any of them.
TEST_F(CopyRunSmbTest, SourceTotalsCountEveryShareOnTheServersDisk) {
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("総務"),
                          {{"議事録/2024.txt", std::string(3000, 'x'), 1700000000000000000LL},
                           {"空.txt", "", 1700000000000000000LL}}));
    uint64_t files = 0, bytes = 0;
    for (const char* share : {"data", "総務"})
        for (const auto& entry : fs::recursive_directory_iterator(pair_->Source().SharePath(share)))
            if (entry.is_regular_file() && !entry.is_symlink()) {
                ++files;
                bytes += entry.file_size();
            }
    ASSERT_GT(files, 3u);
    CopyProgress progress;
    {
        SourceTotals totals({Source("data"), Source("総務")}, progress);
        for (int i = 0; i < 600 && !progress.totalsKnown.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(progress.totalsKnown.load());
    EXPECT_EQ(progress.totalFiles.load(), files);
    EXPECT_EQ(progress.totalBytes.load(), bytes);
}

// The same count leaves out what the job's patterns name, as the copy does, in the
// worker process that does the count: by name at any depth and in any case, by the
// path below each share, and an excluded folder's contents with it.
TEST_F(CopyRunSmbTest, SourceTotalsLeaveOutWhatThePatternsName) {
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("総務"),
                          {{"keep.txt", "123", 1700000000000000000LL},
                           {"Thumbs.db", "12345", 1700000000000000000LL},
                           {"議事録/2024.txt", std::string(3000, 'x'), 1700000000000000000LL},
                           {"議事録/THUMBS.DB", "1234567", 1700000000000000000LL},
                           {"議事録/@eaDir/meta", std::string(100, 'm'), 1700000000000000000LL},
                           {"raw/kept.raw", "12", 1700000000000000000LL},
                           {"議事録/raw/dropped.raw", std::string(900, 'r'), 1700000000000000000LL}}));
    NamePatterns excludes;
    PatternError error;
    ASSERT_TRUE(NamePatterns::Parse({"thumbs.db", "@EADIR", "議事録/raw"}, excludes, error));
    CopyProgress progress;
    {
        SourceTotals totals({Source("総務")}, progress, excludes);
        for (int i = 0; i < 600 && !progress.totalsKnown.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(progress.totalsKnown.load());
    EXPECT_EQ(progress.totalFiles.load(), 3u);  // keep.txt, 議事録/2024.txt, raw/kept.raw
    EXPECT_EQ(progress.totalBytes.load(), 3u + 3000u + 2u);
}

TEST_F(CopyRunSmbTest, ForcedFullCopyCopiesEverythingAgain) {
    CopyJob job;
    FillLocalJob(job, {Source("data")});
    RunPass(job);
    CopyJob forced;
    FillLocalJob(forced, {Source("data")});
    forced.logFolder = pair_->NewTempDir("logs");
    forced.forceFullCopy = 1;
    PassReport report = RunPass(forced);
    EXPECT_TRUE(report.differences);
    EXPECT_NE(report.resultLog.find("強制フルコピー : 有効"), std::string::npos) << report.resultLog;
    EXPECT_EQ(report.resultLog.find("スキップ"), std::string::npos);
}

TEST_F(CopyRunSmbTest, AFolderThatRefusesListingIsAnAccessErrorAndItsParentAnError) {
    const std::string closed = pair_->Source().SharePath("data") + "/nested/closed";
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0700);  // owned by root: the share's user may not list it
    CopyJob job;
    FillLocalJob(job, {Source("data")});
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    EXPECT_TRUE(report.differences);
    EXPECT_NE(report.resultLog.find(Item(IDS_ITEM_ERROR_ACCESS, "\\\\127.0.0.2\\data\\nested\\closed")), std::string::npos)
        << report.resultLog;
    EXPECT_NE(report.resultLog.find(Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data\\nested")), std::string::npos);
    EXPECT_NE(report.resultLog.find(Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data")), std::string::npos);
    // The rest of the tree is still copied.
    ExpectSameData(localDest_ + "/data");
}

// What real servers refuse, each failed item's line in the error list says why.
TEST_F(CopyRunSmbTest, TheErrorListSaysWhatFailedAndWhyForEachFailedItem) {
    const std::string data = pair_->Source().SharePath("data");
    fs::create_directories(data + "/nested/closed");
    ::chmod((data + "/nested/closed").c_str(), 0700);  // owned by root: the share's user may not list it
    ASSERT_TRUE(WriteTree(data, {{"locked.txt", "secret", 1700000000000000000LL},
                                 {"twins/Twin.txt", "upper", 1700000000000000000LL},
                                 {"twins/twin.txt", "lower", 1700000000000000000LL}}));
    ::chmod((data + "/locked.txt").c_str(), 0600);  // nor read this
    fs::create_directory_symlink(".", data + "/twins/again");  // Samba shows it as the folder itself

    CopyJob job;
    FillRemoteJob(job, {Source("data")});  // an SMB destination holds one name of each case
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    const std::string list = ReadWholeFile(job.errorListPath);
    struct Expected {
        std::string path, part, reason;
    };
    const std::string twin = list.find("\\twins\\twin.txt\t") != std::string::npos ? "twin.txt" : "Twin.txt";
    const Expected expected[] = {
        {"\\\\127.0.0.2\\data\\locked.txt", "データ (読み取り)", "アクセスが拒否されました"},
        {"\\\\127.0.0.2\\data\\nested\\closed", "フォルダー", "アクセスが拒否されました"},
        {"\\\\127.0.0.2\\data\\nested", "フォルダー", "フォルダー内の項目でエラーが発生しました"},
        {"\\\\127.0.0.2\\data\\twins\\" + twin, "名前", "大文字と小文字だけが異なる名前と重なります"},
        {"\\\\127.0.0.2\\data\\twins\\again", "リンク", "フォルダーのループです"},
        {"\\\\127.0.0.2\\data\\twins", "フォルダー", "フォルダー内の項目でエラーが発生しました"},
        {"\\\\127.0.0.2\\data", "フォルダー", "フォルダー内の項目でエラーが発生しました"},
    };
    for (const Expected& e : expected)
        EXPECT_NE(list.find(e.path + "\t" + e.part + "\t" + e.reason + "\r\n"), std::string::npos) << e.path << "\n" << list;
    // One line per item the result log calls an error, and nothing else.
    size_t errors = 0;
    const std::string errorLine = "\r\n" + LoadString(IDS_RUN_ERROR);  // "エラー" and "エラー (…)" lines
    for (size_t at = report.resultLog.find(errorLine); at != std::string::npos;
         at = report.resultLog.find(errorLine, at + 1))
        ++errors;
    // The header line, then one line per item.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<std::ptrdiff_t>(std::size(expected) + 1));
    EXPECT_EQ(errors, std::size(expected)) << report.resultLog;
}

// A destination folder the account may not write to: the copy fails where it
// creates its temporary file there, and the error list says so.
TEST_F(CopyRunSmbTest, TheErrorListNamesTheStepAtWhichADestinationRefusedTheCopy) {
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), {{"closed/new.txt", "x", 1700000000000000000LL}}));
    const std::string closed = pair_->Dest().SharePath("backup") + "/data/closed";
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0555);  // owned by root: the share's user may not create in it

    CopyJob job;
    FillRemoteJob(job, {Source("data")});
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    const std::string list = ReadWholeFile(job.errorListPath);
    EXPECT_NE(list.find("\\\\127.0.0.2\\data\\closed\\new.txt\tデータ (作成)\tアクセスが拒否されました\r\n"),
              std::string::npos)
        << list;
    ::chmod(closed.c_str(), 0755);
}

TEST_F(CopyRunSmbTest, ASourceShareThatCannotBeConnectedIsLoggedAndTheNextShareCopies) {
    ASSERT_TRUE(WriteTree(pair_->Source().SharePath("総務"), {{"規程.txt", "x", 1700000000000000000LL}}));
    CopyJob job;
    FillLocalJob(job, {Source("data", "wrong"), Source("総務")});
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    EXPECT_EQ(report.Count(WM_COPY_SHARE_BEGIN), 2u);
    EXPECT_NE(report.resultLog.find(Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data")), std::string::npos)
        << report.resultLog;
    EXPECT_EQ(ReadWholeFile(localDest_ + "/総務/規程.txt"), "x");
    EXPECT_FALSE(fs::exists(localDest_ + "/data"));
}

TEST_F(CopyRunSmbTest, ADestinationThatCannotBeConnectedEndsTheRunBeforeAnyShare) {
    CopyJob job;
    FillRemoteJob(job, {Source("data")}, "wrong");
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    EXPECT_FALSE(report.cancelled);
    EXPECT_FALSE(report.differences);
    EXPECT_EQ(report.Count(WM_COPY_SHARE_BEGIN), 0u);
    EXPECT_EQ(report.resultLog.find("移行元"), std::string::npos) << report.resultLog;
    EXPECT_NE(report.resultLog.find("結果           : エラー"), std::string::npos) << report.resultLog;
}

TEST_F(CopyRunSmbTest, AStopDuringTheWalkEndsTheRunAsStopped) {
    CopyJob job;
    FillLocalJob(job, {Source("data"), Source("総務")});
    PassReport report = RunPass(job, [](const platform::PostedMessage& m, CopyJob& running) {
        if (m.message == WM_COPY_FILE_DONE) running.RequestStop();
    });
    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.runResult, RunResult::Stopped);
    EXPECT_EQ(report.Count(WM_COPY_SHARE_BEGIN), 1u);
    EXPECT_NE(report.resultLog.find("結果           : 中止"), std::string::npos) << report.resultLog;
}

struct ParallelPass {
    PassReport report;
    std::set<std::string> destFiles;  // relative path and content of every file copied
};

// From the same start each time: the sample tree copied once, then changed so
// that the measured pass copies, skips, fails and refuses.
ParallelPass RunChangedTree(SambaPair& pair, bool remote, int workers,
                            const std::function<void(CopyJob&, bool)>& fill, const std::string& destDisk) {
    const std::string data = pair.Source().SharePath("data");
    for (const auto& entry : fs::directory_iterator(data)) fs::remove_all(entry.path());
    fs::remove_all(destDisk);
    fs::create_directories(destDisk);
    EXPECT_TRUE(WriteTree(data, SampleTree(), SampleEmptyFolders()));
    CopyJob prime;
    fill(prime, remote);
    prime.parallelCopies = 1;
    EXPECT_EQ(RunPass(prime).runResult, RunResult::Done);

    std::vector<SampleFile> changes = {{"readme.txt", "changed", 1710000000000000000LL},
                                       {"nested/a/b/c/deep.txt", "deeper", 1710000000000000000LL},
                                       {"Twin.txt", "upper", 1700000000000000000LL},
                                       {"twin.txt", "lower", 1700000000000000000LL}};
    for (int folder = 0; folder < 4; ++folder)
        for (int file = 0; file < 12; ++file)
            changes.push_back({"many/sub" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt",
                               std::string(static_cast<size_t>(100 + file * 300), static_cast<char>('a' + file)),
                               1700000000000000000LL + file});
    EXPECT_TRUE(WriteTree(data, changes));
    fs::create_directories(data + "/nested/closed");
    ::chmod((data + "/nested/closed").c_str(), 0700);  // owned by root: the share's user may not list it
    EXPECT_TRUE(WriteTree(data, {{"many/locked.txt", "secret", 1700000000000000000LL}}));
    ::chmod((data + "/many/locked.txt").c_str(), 0600);  // nor read this

    ParallelPass pass;
    CopyJob job;
    fill(job, remote);
    job.parallelCopies = workers;
    pass.report = RunPass(job);
    for (const auto& entry : fs::recursive_directory_iterator(destDisk))
        if (entry.is_regular_file())
            pass.destFiles.insert(fs::relative(entry.path(), destDisk).string() + "=" +
                                  ReadWholeFile(entry.path().string()));
    return pass;
}

TEST_F(CopyRunSmbTest, ManyWorkersLogWhatOneWorkerLogsInTheSameOrder) {
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "to the other server" : "to a local folder");
        const std::string destDisk = remote ? pair_->Dest().SharePath("backup") + "/data" : localDest_ + "/data";
        auto fill = [this](CopyJob& job, bool toServer) {
            if (toServer)
                FillRemoteJob(job, {Source("data")});
            else
                FillLocalJob(job, {Source("data")});
            job.logFolder = pair_->NewTempDir("logs");
        };
        ParallelPass one = RunChangedTree(*pair_, remote, 1, fill, destDisk);

        const std::string& log = one.report.resultLog;
        // The pass shows every kind of outcome, so the comparison means something.
        EXPECT_NE(log.find(Item(IDS_ITEM_DONE, "\\\\127.0.0.2\\data\\many\\sub3\\f11.txt")), std::string::npos) << log;
        EXPECT_NE(log.find(Item(IDS_ITEM_SKIPPED, "\\\\127.0.0.2\\data\\資料\\報告書 2024.txt")), std::string::npos)
            << log;
        EXPECT_NE(log.find(Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data\\many\\locked.txt")), std::string::npos) << log;
        EXPECT_NE(log.find(Item(IDS_ITEM_ERROR_ACCESS, "\\\\127.0.0.2\\data\\nested\\closed")), std::string::npos)
            << log;
        EXPECT_EQ(one.report.runResult, RunResult::Failed);

        EXPECT_GT(one.destFiles.size(), 48u);
        for (int workers : {4, 8, 16}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            ParallelPass many = RunChangedTree(*pair_, remote, workers, fill, destDisk);
            EXPECT_EQ(WithoutTimes(many.report.resultLog), WithoutTimes(one.report.resultLog));
            EXPECT_EQ(WithoutTimes(many.report.summaryLog), WithoutTimes(one.report.summaryLog));
            EXPECT_EQ(many.report.runResult, one.report.runResult);
            EXPECT_EQ(many.report.differences, one.report.differences);
            EXPECT_EQ(many.report.Count(WM_COPY_FILE_DONE), one.report.Count(WM_COPY_FILE_DONE));
            EXPECT_EQ(many.report.messages.back().message, WM_COPY_FINISHED);
            EXPECT_EQ(many.destFiles, one.destFiles);
        }
    }
}

// A later pass over a wide tree lists folders ahead in processes of its own;
// what it copies and logs is what a pass that lists each folder only when it
// reaches it copies and logs.
TEST_F(CopyRunSmbTest, ALaterPassWithFoldersListedAheadLogsWhatOneWithoutLogs) {
    const std::string data = pair_->Source().SharePath("data");
    std::vector<SampleFile> wide;
    for (int folder = 0; folder < 90; ++folder)
        for (int file = 0; file < 2; ++file)
            wide.push_back({"wide/w" + std::to_string(folder) + "/f" + std::to_string(file) + ".txt",
                            std::string(static_cast<size_t>(10 + folder), 'w'), 1700000000000000000LL});
    ASSERT_TRUE(WriteTree(data, wide));
    const std::vector<SampleFile> changes = {{"wide/w5/f0.txt", "changed", 1710000000000000000LL},
                                             {"wide/w60/new.txt", "new", 1700000000000000000LL},
                                             {"wide/w89/f1.txt", "changed too", 1710000000000000000LL}};
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "to the other server" : "to a local folder");
        ASSERT_TRUE(WriteTree(data, wide));
        fs::remove(data + "/wide/w60/new.txt");
        const std::string destDisk = remote ? pair_->Dest().SharePath("backup") : localDest_;
        Wipe(destDisk);
        auto fill = [&](CopyJob& job) {
            if (remote)
                FillRemoteJob(job, {Source("data")});
            else
                FillLocalJob(job, {Source("data")});
            job.logFolder = pair_->NewTempDir("logs");
            job.parallelCopies = 4;
        };
        CopyJob prime;
        fill(prime);
        ASSERT_EQ(RunPass(prime).runResult, RunResult::Done);
        const std::string snapshot = pair_->NewTempDir("snapshot");
        // Times, attributes and owners as the first pass left them, for both later passes.
        ASSERT_EQ(std::system(("cp -a '" + destDisk + "/.' '" + snapshot + "/'").c_str()), 0);
        ASSERT_TRUE(WriteTree(data, changes));

        PassReport without;
        {
            const RunContext withoutListingAhead{.listAhead = false};
            CopyJob job;
            fill(job);
            job.context = &withoutListingAhead;
            without = RunPass(job);
        }
        Wipe(destDisk);
        ASSERT_EQ(std::system(("cp -a '" + snapshot + "/.' '" + destDisk + "/'").c_str()), 0);
        CopyJob job;
        fill(job);
        const PassReport ahead = RunPass(job);

        for (const char* copied : {"w5\\f0.txt", "w60\\new.txt", "w89\\f1.txt"})
            EXPECT_NE(without.resultLog.find(Item(IDS_ITEM_DONE, std::string("\\\\127.0.0.2\\data\\wide\\") + copied)),
                      std::string::npos)
                << without.resultLog;
        EXPECT_EQ(WithoutTimes(ahead.resultLog), WithoutTimes(without.resultLog));
        EXPECT_EQ(WithoutTimes(ahead.summaryLog), WithoutTimes(without.summaryLog));
        EXPECT_EQ(ahead.runResult, without.runResult);
        EXPECT_EQ(ahead.Count(WM_COPY_FILE_DONE), without.Count(WM_COPY_FILE_DONE));
    }
}

// The worker processes this process has running now (not yet reaped ones left out).
std::set<int> RunningFileWorkers() {
    std::set<int> pids;
    const std::string self = std::to_string(getpid());
    const std::string comm = "(" + std::string(kFileWorkerProgram).substr(0, 15) + ")";
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string stat = ReadWholeFile(entry.path().string() + "/stat");
        // "pid (comm) state ppid ...": the name is cut to 15 bytes.
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.find(comm) == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid == self && state != "Z") pids.insert(std::stoi(entry.path().filename().string()));
    }
    return pids;
}

// A run that keeps its copying threads from pass to pass copies a later pass's
// files with the worker processes of the first; a pass on threads of its own
// leaves none behind. Either way the later pass copies what changed.
TEST_F(CopyRunSmbTest, TheWorkerProcessesOfARunServeEveryPassAndEndWithIt) {
    for (bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "threads kept by the run" : "threads of each pass");
        Wipe(pair_->Dest().SharePath("backup"));
        auto threads = kept ? std::make_shared<CopyThreadPool>() : nullptr;
        auto fill = [&](CopyJob& job) {
            FillRemoteJob(job, {Source("data")});
            job.parallelCopies = 4;
            job.copyThreads = threads;
            job.logFolder = pair_->NewTempDir("logs");
        };
        CopyJob first;
        fill(first);
        const PassReport one = RunPass(first);
        ASSERT_EQ(one.runResult, RunResult::Done) << one.resultLog;
        const std::set<int> afterFirst = RunningFileWorkers();
        if (kept) {
            EXPECT_FALSE(afterFirst.empty());
            EXPECT_LE(afterFirst.size(), 4u);
        } else {
            EXPECT_TRUE(afterFirst.empty());
        }

        // Apart from what the case before left at the source.
        const std::string changed = kept ? "changed, threads kept" : "changed, threads of each pass";
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"),
                              {{"readme.txt", changed, kept ? 1760000000000000000LL : 1770000000000000000LL}}));
        CopyJob second;
        fill(second);
        const PassReport two = RunPass(second);
        EXPECT_EQ(two.runResult, RunResult::Done) << two.resultLog;
        EXPECT_NE(two.resultLog.find(Item(IDS_ITEM_DONE, "\\\\127.0.0.2\\data\\readme.txt")), std::string::npos)
            << two.resultLog;
        EXPECT_EQ(ReadWholeFile(pair_->Dest().SharePath("backup") + "/data/readme.txt"), changed);
        EXPECT_EQ(RunningFileWorkers(), afterFirst);

        // The run lets go of its threads: its passes' records hold them too.
        first.copyThreads.reset();
        second.copyThreads.reset();
        threads.reset();
        EXPECT_TRUE(RunningFileWorkers().empty());
    }
}

TEST_F(CopyRunSmbTest, NoSourcesGiveAHeaderAndDone) {
    CopyJob job;
    FillLocalJob(job, {});
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Done);
    EXPECT_FALSE(report.cancelled);
    EXPECT_FALSE(report.differences);
    EXPECT_NE(report.resultLog.find("結果           : 完了"), std::string::npos) << report.resultLog;
}

// The source is an old NAS that speaks only SMB1 (NT1); the destination is current.
class CopyRunSmb1Test : public CopyRunSmbTest {
protected:
    static void SetUpTestSuite() { StartPair(true); }
};

// Notes the dialects of the sessions both servers hold after each file copy, while
// the run's connections are up.
class DialectSampler final : public ForwardingFileSystem {
public:
    DialectSampler(platform::FileSystem& inner, SambaPair& pair) : ForwardingFileSystem(inner), pair_(pair) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        const ErrorCode result = inner_.Copy(order, progress, cancel);
        std::lock_guard lock(mutex_);
        for (const std::string& dialect : pair_.Source().SessionDialects()) sourceDialects.insert(dialect);
        for (const std::string& dialect : pair_.Dest().SessionDialects()) destDialects.insert(dialect);
        return result;
    }
    std::set<std::string> sourceDialects;
    std::set<std::string> destDialects;

private:
    SambaPair& pair_;
    std::mutex mutex_;
};

TEST_F(CopyRunSmb1Test, WithTheOptionARunCopiesExactlyOverNt1AndTheDestinationStaysOnSmb2OrNewer) {
    DialectSampler sampler(platform::Files(), *pair_);
    CopyJob job;
    FillRemoteJob(job, {Source("data")});
    job.sourceSmb1 = 1;
    {
        StandInRun run({&sampler});
        job.context = run.Context();
        PassReport first = RunPass(job);
        EXPECT_EQ(first.runResult, RunResult::Done) << first.resultLog;
        EXPECT_TRUE(first.differences);
        EXPECT_EQ(first.Count(WM_COPY_FILE_DONE), kSampleFiles);
    }
    EXPECT_EQ(sampler.sourceDialects, (std::set<std::string>{"NT1"}));
    ASSERT_FALSE(sampler.destDialects.empty());
    for (const std::string& dialect : sampler.destDialects) EXPECT_EQ(dialect.rfind("SMB", 0), 0u) << dialect;

    {
        const Smb1SourceHost smb1("127.0.0.2", true);
        ExpectSameData(pair_->Dest().SharePath("backup") + "/data");
        ExpectSameTree("\\\\127.0.0.3\\backup\\data");
        CShare source = Source("data");
        ASSERT_TRUE(source.Connect(false));
        CShare dest = Dest();
        ASSERT_TRUE(dest.Connect(false));
        const uint32_t kept = platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrSystem;
        for (const char* file : {"hidden.txt", "readonly.txt", "system.txt", "readme.txt"}) {
            uint32_t s = 0, d = 0;
            ASSERT_EQ(platform::Files().GetAttributes(EnginePath("\\\\127.0.0.2\\data", file), s), 0u) << file;
            ASSERT_EQ(platform::Files().GetAttributes(EnginePath("\\\\127.0.0.3\\backup\\data", file), d), 0u) << file;
            EXPECT_EQ(s & kept, d & kept) << file;
        }
        source.Disconnect();
        dest.Disconnect();
    }

    CopyJob again;
    FillRemoteJob(again, {Source("data")});
    again.sourceSmb1 = 1;
    again.logFolder = pair_->NewTempDir("logs");
    PassReport second = RunPass(again);
    EXPECT_EQ(second.runResult, RunResult::Done) << second.resultLog;
    EXPECT_FALSE(second.differences) << second.resultLog;
}

TEST_F(CopyRunSmb1Test, WithoutTheOptionTheSourceShareFailsAndNothingIsCopied) {
    EXPECT_EQ(Source("data").TryConnect(true), platform::kSmb1Only);
    CopyJob job;
    FillLocalJob(job, {Source("data")});
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Failed);
    EXPECT_NE(report.resultLog.find(Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data")), std::string::npos)
        << report.resultLog;
    EXPECT_FALSE(fs::exists(localDest_ + "/data"));
}

TEST_F(CopyRunSmb1Test, SecurityDescriptorsAreReadOverNt1AndCarriedWithTheOption) {
    {
        const Smb1SourceHost smb1("127.0.0.2", true);
        CShare source = Source("data");
        ASSERT_TRUE(source.Connect(false));
        platform::SecurityDescriptor sd;
        EXPECT_EQ(platform::Security().Read(EnginePath("\\\\127.0.0.2\\data", "readme.txt"), sd), platform::kSuccess);
        EXPECT_FALSE(sd.owner.empty());
        EXPECT_TRUE(sd.daclPresent);
        EXPECT_FALSE(sd.dacl.empty());
        source.Disconnect();
    }
    CopyJob job;
    FillLocalJob(job, {Source("data")});
    job.sourceSmb1 = 1;
    job.copyAcl = 1;
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog;
    char value[4096];
    EXPECT_GT(::getxattr((localDest_ + "/data/readme.txt").c_str(), "user.velunor.ntsd", value, sizeof value), 0);
}

}  // namespace
}  // namespace velunor::test
