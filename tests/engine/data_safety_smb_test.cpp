// What a real NAS and an unlucky run do to a copy, against the real test
// servers: names that differ only in case, links on the source disk that loop
// back up the tree, devices, sources that change while they are copied, a
// replace while another client holds the destination open, copies cut off by
// a stopped server, and links inside a local destination.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <ostream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "engine/job/copy_run.h"
#include "engine/copy/file_copy.h"
#include "engine/forwarding_file_system.h"
#include "engine/run_harness.h"
#include "engine/walk/source_totals.h"
#include "engine/tree_builder.h"
#include "fakes/stand_in_run.h"
#include "fixture/process_stall.h"
#include "fixture/samba_fixture.h"
#include "platform/services.h"
#include "platform/smb_session.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr long long kTimeNs = 1700000000123456700LL;

enum class DestKind { Local, Smb };
std::string KindName(DestKind k) { return k == DestKind::Local ? "Local" : "Smb"; }
void PrintTo(DestKind k, std::ostream* os) { *os << KindName(k); }

std::string Item(int word, const std::string& path) { return LoadString(word) + " : " + path + "\r\n"; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Compares two files chunk by chunk (they may be large).
bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y) return false;
    std::vector<char> bx(1 << 20), by(1 << 20);
    for (;;) {
        x.read(bx.data(), static_cast<std::streamsize>(bx.size()));
        y.read(by.data(), static_cast<std::streamsize>(by.size()));
        if (x.gcount() != y.gcount()) return false;
        if (!std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin())) return false;
        if (x.gcount() == 0) return true;
    }
}

// Files in a destination folder tree that a copy made for itself.
std::vector<std::string> SideFiles(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".velunor", 0) == 0) out.push_back(entry.path().string());
    }
    return out;
}

// A second SMB client (Samba's own Python bindings, in a process of its own)
// that holds one file open, as Explorer or a virus scanner does, until
// Release(); `shareAccess` is the SMB2 share mask (1 read, 2 write, 4 delete).
class OpenHolder {
public:
    OpenHolder(const std::string& host, const std::string& share, const std::string& name, const SambaUser& user,
               int shareAccess) {
        const std::string access = std::to_string(shareAccess);
        int in[2], out[2];
        // Close-on-exec: a worker process started meanwhile must not keep the
        // holder's stdin open past Release().
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const std::string script = std::string(VELUNOR_SOURCE_DIR) + "/tests/engine/tools/hold_open.py";
            ::execl("/usr/bin/python3", "python3", script.c_str(), host.c_str(), share.c_str(), name.c_str(),
                    user.name.c_str(), access.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        toChild_ = in[1];
        fromChild_ = out[0];
        if (pid_ < 0) return;
        const std::string password = user.password + "\n";  // never on a command line
        if (::write(toChild_, password.data(), password.size()) < 0) return;
        opened_ = ReadLine() == "open";
    }
    ~OpenHolder() { Release(); }
    bool Opened() const { return opened_; }

    // Lets the file go; true when the holder still held it up to this moment and
    // then closed it cleanly, so a case knows the file was held as long as it says.
    bool Release() {
        if (pid_ <= 0) {
            CloseEnds();
            return false;
        }
        int status = 0;
        const bool stillRunning = ::waitpid(pid_, &status, WNOHANG) == 0;
        ::close(toChild_);  // the holder closes the file and ends
        toChild_ = -1;
        if (stillRunning) ::waitpid(pid_, &status, 0);
        pid_ = -1;
        // The holder's stdout was kept open until it ended: a holder must never die of
        // a write into a pipe nobody reads any more, which would free the file early.
        CloseEnds();
        return opened_ && stillRunning && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    void CloseEnds() {
        for (int* fd : {&toChild_, &fromChild_}) {
            if (*fd >= 0) ::close(*fd);
            *fd = -1;
        }
    }

    // The holder's first line, read whole: its print may arrive in more than one
    // write (unbuffered Python writes the text and the newline apart).
    std::string ReadLine() {
        std::string line;
        char c = 0;
        while (line.size() < 64) {
            const ssize_t n = ::read(fromChild_, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool opened_ = false;
};

class DataSafetySmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pair_ = SambaPair::Start().release(); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        Wipe(SourceDisk());
        Wipe(pair_->Dest().SharePath("backup"));
        localDest_ = pair_->NewTempDir("dest");
        logFolder_ = pair_->NewTempDir("logs");
    }

    static void Wipe(const std::string& folder) {
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    }

    static std::string SourceDisk() { return pair_->Source().SharePath("data"); }
    std::string DestDisk(DestKind kind) const {
        return kind == DestKind::Local ? localDest_ : pair_->Dest().SharePath("backup");
    }

    static CShare ShareAs(const std::string& host, const std::string& name, const SambaUser& user) {
        return Share(host, name, user.name, user.password);
    }
    static CShare Source() { return ShareAs("127.0.0.2", "data", pair_->Source().Users().front()); }
    static CShare Dest() { return ShareAs("127.0.0.3", "backup", pair_->Dest().Users().front()); }

    void FillJob(CopyJob& job, DestKind kind) {
        job.sources = {Source()};
        job.logFolder = pair_->NewTempDir("logs");  // passes in one minute share their log files
        job.recordCopiedFiles = 1;
        if (kind == DestKind::Local) {
            job.destination = Destination::LocalFolder(localDest_);
        } else {
            job.destination = Destination::OnShare(Dest());
        }
    }

    // A pass that cannot run away: stopped once it has posted far more files than
    // the tree holds (a walk that loops) or moved far more bytes (a device read).
    PassReport GuardedPass(CopyJob& job) {
        std::atomic<bool> done{false};
        std::thread guard([&] {
            while (!done.load()) {
                if (job.bytesCopied.load() > (64ull << 20)) job.RequestStop();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        size_t files = 0;
        PassReport report = RunPass(job, [&files](const platform::PostedMessage& m, CopyJob& running) {
            if (m.message == platform::WM_COPY_FILE_DONE && ++files > 200) running.RequestStop();
        });
        done.store(true);
        guard.join();
        return report;
    }

    static SambaPair* pair_;
    std::string localDest_;
    std::string logFolder_;
};
SambaPair* DataSafetySmbTest::pair_ = nullptr;

// Names that differ only in case: an SMB destination holds one of them, so the
// later one in listing order is an error and the first one's copy is kept; a
// local Linux destination tells them apart and holds both.
TEST_F(DataSafetySmbTest, NamesThatDifferOnlyInCase) {
    for (DestKind kind : {DestKind::Smb, DestKind::Local}) {
        SCOPED_TRACE(KindName(kind));
        Wipe(SourceDisk());
        Wipe(pair_->Dest().SharePath("backup"));
        Wipe(localDest_);
        ASSERT_TRUE(WriteTree(SourceDisk(), {{"Case.txt", "upper", kTimeNs},
                                             {"case.txt", "lower", kTimeNs},
                                             {"Dir/in-upper.txt", "U", kTimeNs},
                                             {"dir/in-lower.txt", "L", kTimeNs},
                                             {"ｆｕｌｌ.txt", "full-lower", kTimeNs},
                                             {"ＦＵＬＬ.txt", "full-upper", kTimeNs},
                                             {"other.txt", "other", kTimeNs}}));
        const std::string root = "\\\\127.0.0.2\\data\\";
        const std::string destData = DestDisk(kind) + "/data";
        const std::pair<std::string, std::string> fileTwins[] = {{"Case.txt", "case.txt"}, {"ｆｕｌｌ.txt", "ＦＵＬＬ.txt"}};

        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "first pass" : "second pass");
            CopyJob job;
            FillJob(job, kind);
            PassReport report = RunPass(job);
            const std::string& log = report.resultLog;
            EXPECT_EQ(ReadWholeFile(destData + "/other.txt"), "other");
            if (kind == DestKind::Local) {
                EXPECT_EQ(report.runResult, RunResult::Done) << log;
                EXPECT_EQ(ReadWholeFile(destData + "/Case.txt"), "upper");
                EXPECT_EQ(ReadWholeFile(destData + "/case.txt"), "lower");
                EXPECT_EQ(ReadWholeFile(destData + "/Dir/in-upper.txt"), "U");
                EXPECT_EQ(ReadWholeFile(destData + "/dir/in-lower.txt"), "L");
                EXPECT_EQ(pass == 1, !report.differences) << log;
                continue;
            }
            EXPECT_EQ(report.runResult, RunResult::Failed) << log;
            for (const auto& [a, b] : fileTwins) {
                // Exactly one twin is an error; the destination holds the other's data.
                const bool aRefused = Contains(log, Item(IDS_ITEM_ERROR, root + a));
                const bool bRefused = Contains(log, Item(IDS_ITEM_ERROR, root + b));
                EXPECT_NE(aRefused, bRefused) << log;
                const std::string kept = aRefused ? b : a;
                const std::string keptData = ReadWholeFile(SourceDisk() + "/" + kept);
                size_t copies = 0;
                for (const auto& entry : fs::directory_iterator(destData)) {
                    if (entry.path().filename() == a || entry.path().filename() == b) {
                        ++copies;
                        EXPECT_EQ(ReadWholeFile(entry.path().string()), keptData);
                    }
                }
                EXPECT_EQ(copies, 1u);
                // The kept twin converges: copied once, then skipped.
                EXPECT_TRUE(Contains(log, Item(pass == 0 ? IDS_ITEM_DONE : IDS_ITEM_SKIPPED, root + kept))) << log;
            }
            const bool upperRefused = Contains(log, Item(IDS_ITEM_ERROR, root + "Dir"));
            const bool lowerRefused = Contains(log, Item(IDS_ITEM_ERROR, root + "dir"));
            EXPECT_NE(upperRefused, lowerRefused) << log;
            // The refused folder is not entered: nothing of it reaches the kept one.
            EXPECT_EQ(Contains(log, "in-upper.txt"), !upperRefused) << log;
            EXPECT_EQ(Contains(log, "in-lower.txt"), !lowerRefused) << log;
            EXPECT_TRUE(Contains(log, Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data"))) << log;
        }
    }
}

// Links on the NAS disk that the server shows as folders: one to ".", one to
// the share itself by its name, one to a parent. None is entered; each is an
// error of the folder category; the rest of the tree is copied.
TEST_F(DataSafetySmbTest, LinksThatLoopBackUpTheTreeAreNotEntered) {
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"a.txt", "a", kTimeNs}, {"sub/deeper/b.txt", "b", kTimeNs}}));
    const std::string shareFolderName = fs::path(SourceDisk()).filename().string();
    ASSERT_EQ(::symlink(".", (SourceDisk() + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink(("../" + shareFolderName).c_str(), (SourceDisk() + "/sub/share-again").c_str()), 0);
    ASSERT_EQ(::symlink("..", (SourceDisk() + "/sub/deeper/up").c_str()), 0);

    CopyJob job;
    FillJob(job, DestKind::Local);
    PassReport report = GuardedPass(job);
    const std::string& log = report.resultLog;
    EXPECT_FALSE(report.cancelled) << "the walk ran away";
    EXPECT_EQ(report.runResult, RunResult::Failed) << log;
    // The server may also refuse to show a link that leaves the share's folder by name.
    for (const char* link : {"loop", "sub\\deeper\\up"})
        EXPECT_TRUE(Contains(log, Item(IDS_ITEM_ERROR, std::string("\\\\127.0.0.2\\data\\") + link))) << link << log;
    EXPECT_FALSE(Contains(log, "share-again\\")) << log;
    EXPECT_EQ(ReadWholeFile(localDest_ + "/data/a.txt"), "a");
    EXPECT_EQ(ReadWholeFile(localDest_ + "/data/sub/deeper/b.txt"), "b");
    for (const char* link : {"loop", "sub/share-again", "sub/deeper/up"})
        EXPECT_FALSE(fs::exists(localDest_ + "/data/" + link)) << link;
    EXPECT_EQ(report.Count(platform::WM_COPY_FILE_DONE), 2u);
}

// The totals a progress display sets a pass against take what the copy takes: of
// names that differ only in case a share receives one and a local folder both, and a
// link that loops back up the tree is neither entered nor counted.
TEST_F(DataSafetySmbTest, TheTotalsCountWhatTheCopyTakes) {
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"Case.txt", "upper", kTimeNs},
                                         {"case.txt", "lower!", kTimeNs},
                                         {"sub/deeper/b.txt", "bb", kTimeNs},
                                         {"other.txt", "other", kTimeNs}}));
    ASSERT_EQ(::symlink(".", (SourceDisk() + "/loop").c_str()), 0);
    ASSERT_EQ(::symlink("..", (SourceDisk() + "/sub/deeper/up").c_str()), 0);
    for (DestKind kind : {DestKind::Smb, DestKind::Local}) {
        SCOPED_TRACE(KindName(kind));
        Wipe(pair_->Dest().SharePath("backup"));
        Wipe(localDest_);
        CopyJob job;
        FillJob(job, kind);
        PassReport report = GuardedPass(job);
        ASSERT_FALSE(report.cancelled) << "the walk ran away";
        uint64_t files = 0, bytes = 0;
        for (const auto& entry : fs::recursive_directory_iterator(DestDisk(kind) + "/data"))
            if (entry.is_regular_file() && entry.path().filename().string().rfind(".velunor", 0) != 0) {
                ++files;
                bytes += entry.file_size();
            }
        EXPECT_EQ(files, kind == DestKind::Smb ? 3u : 4u) << report.resultLog;

        CopyProgress progress;
        {
            SourceTotals totals({Source()}, progress, NamePatterns(), UsersRunContext(), std::chrono::milliseconds(0),
                                kind == DestKind::Smb);
            for (int i = 0; i < 600 && !progress.totalsKnown.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(progress.totalsKnown.load()) << "the count ran away";
        EXPECT_EQ(progress.totalFiles.load(), files);
        EXPECT_EQ(progress.totalBytes.load(), bytes);
    }
}

// A character device and a named pipe on the NAS disk are listed as empty
// files: the pass ends, nothing more than the listed size is read.
TEST_F(DataSafetySmbTest, DevicesOnTheSourceAreReadNoFurtherThanTheirListedSize) {
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"a.txt", "a", kTimeNs}}));
    ASSERT_EQ(::mknod((SourceDisk() + "/zero").c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
    ASSERT_EQ(::mkfifo((SourceDisk() + "/pipe").c_str(), 0666), 0);

    CopyJob job;
    FillJob(job, DestKind::Local);
    PassReport report = GuardedPass(job);
    EXPECT_FALSE(report.cancelled) << "the device was read without end";
    EXPECT_LT(job.bytesCopied.load(), 1u << 20);
    EXPECT_EQ(ReadWholeFile(localDest_ + "/data/a.txt"), "a");
    std::error_code ec;
    EXPECT_EQ(fs::file_size(localDest_ + "/data/zero", ec), 0u);
    EXPECT_TRUE(SideFiles(localDest_).empty());
}

// Reads the source through the real file system and changes it on the NAS disk
// at the first progress report of its copy, i.e. while it is being copied.
class ChangingSource final : public ForwardingFileSystem {
public:
    ChangingSource(platform::FileSystem& inner, std::function<void()> change)
        : ForwardingFileSystem(inner), change_(std::move(change)) {}
    ErrorCode Copy(const platform::CopyOrder& order, const platform::CopyProgress& progress,
                   const std::atomic<int32_t>* cancel) override {
        return inner_.Copy(
            order,
            [&](uint64_t copied, uint64_t total) {
                if (change_) std::exchange(change_, nullptr)();
                if (progress) progress(copied, total);
            },
            cancel);
    }

private:
    std::function<void()> change_;
};

// A source that changes between its listing and the end of its copy: an error,
// the earlier copy stays as it was, and the next copy brings the new data.
TEST_F(DataSafetySmbTest, ASourceThatChangesDuringItsCopyIsAnErrorAndCopiedNextTime) {
    const std::string big(3 << 20, 'x');  // more than one read from the server
    struct Case {
        const char* name;
        bool whileCopying;  // else between the listing and the copy
        std::string newContent;
        long long newTimeNs;
    };
    const Case cases[] = {
        {"grown after listing", false, big + "more", kTimeNs + 1000000000},
        {"truncated after listing", false, "x", kTimeNs + 1000000000},
        {"rewritten after listing, same size", false, std::string(big.size(), 'y'), kTimeNs + 1000000000},
        {"grown while copied", true, big + big, kTimeNs + 2000000000},
        {"truncated while copied", true, "short", kTimeNs + 2000000000},
        {"rewritten while copied, same size", true, std::string(big.size(), 'z'), kTimeNs + 2000000000},
    };
    CShare source = Source(), dest = Dest();
    ASSERT_TRUE(source.Connect(false));
    ASSERT_TRUE(dest.Connect(false));
    for (DestKind kind : {DestKind::Local, DestKind::Smb}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(KindName(kind) + ": " + c.name);
            Wipe(SourceDisk());
            Wipe(DestDisk(kind));
            const std::string sourcePath = source.GetExtendedRemoteName() + "\\f.bin";
            const std::string destPath = kind == DestKind::Local ? localDest_ + "\\f.bin"
                                                                 : dest.GetExtendedRemoteName() + "\\f.bin";
            // The earlier copy is made through the server, as an earlier pass made it.
            ASSERT_TRUE(WriteTree(SourceDisk(), {{"f.bin", "earlier copy", kTimeNs - 1000000000}}));
            CopyRequest earlier;
            earlier.source = sourcePath;
            earlier.destination = destPath;
            CancelFlag noStop{0};
            ASSERT_EQ(CopyOneFile(earlier, &noStop, CopyOptions{}), CopyDone);
            ASSERT_TRUE(WriteTree(SourceDisk(), {{"f.bin", big, kTimeNs}}));
            CopyRequest request;
            request.source = sourcePath;
            request.destination = destPath;
            platform::FileInfo listed;
            ASSERT_EQ(platform::Files().GetInfo(sourcePath, listed), platform::kSuccess);
            request.sourceInfo = listed;
            auto change = [&] { ASSERT_TRUE(WriteTree(SourceDisk(), {{"f.bin", c.newContent, c.newTimeNs}})); };
            CancelFlag cancel{0};
            CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
            if (c.whileCopying) {
                ChangingSource changing(platform::Files(), change);
                StandInRun run({&changing, nullptr, nullptr, nullptr});
                result = CopyOneFile(request, &cancel, CopyOptions{.context = run.Context()});
            } else {
                change();
                result = CopyOneFile(request, &cancel, CopyOptions{});
            }
            EXPECT_EQ(result, CopyError);
            EXPECT_EQ(ReadWholeFile(DestDisk(kind) + "/f.bin"), "earlier copy");
            EXPECT_TRUE(SideFiles(DestDisk(kind)).empty());

            CopyRequest again;
            again.source = sourcePath;
            again.destination = destPath;
            ASSERT_EQ(platform::Files().GetInfo(sourcePath, listed), platform::kSuccess);
            again.sourceInfo = listed;
            EXPECT_EQ(CopyOneFile(again, &cancel, CopyOptions{}), CopyDone);
            EXPECT_TRUE(ReadWholeFile(DestDisk(kind) + "/f.bin") == c.newContent) << "the new data after the next copy";
            EXPECT_EQ(CopyOneFile(again, &cancel, CopyOptions{}), CopySkipped);
        }
    }
    source.Disconnect();
    dest.Disconnect();
}

// Replacing a file on an SMB destination never leaves it without a good copy,
// also while another client holds the old copy open with delete sharing, and
// for names long enough that the temporary names need a short form.
TEST_F(DataSafetySmbTest, AReplaceNeverLeavesTheDestinationWithoutACopy) {
    struct Case {
        const char* label;
        std::string name;
        int heldWithSharing;  // 0: not held; else the holder's share mask
        bool replaced;        // the new data is in place after the first copy
    };
    const Case cases[] = {
        {"plain replace", "f.txt", 0, true},
        {"replace of a 250-byte name", std::string(246, 'n') + ".txt", 0, true},
        {"held by another client with delete sharing", "held.txt", 7, true},
        {"held by another client without delete sharing", "locked.txt", 3, false},
    };
    CShare source = Source(), dest = Dest();
    ASSERT_TRUE(source.Connect(false));
    ASSERT_TRUE(dest.Connect(false));
    const std::string destDisk = pair_->Dest().SharePath("backup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Wipe(SourceDisk());
        Wipe(destDisk);
        CopyRequest request;
        request.source = source.GetExtendedRemoteName() + "\\" + c.name;
        request.destination = dest.GetExtendedRemoteName() + "\\" + c.name;
        CancelFlag cancel{0};
        // The old copy is made through the server, as an earlier pass made it.
        ASSERT_TRUE(WriteTree(SourceDisk(), {{c.name, "old data", kTimeNs - 1000000000}}));
        ASSERT_EQ(CopyOneFile(request, &cancel, CopyOptions{}), CopyDone);
        ASSERT_TRUE(WriteTree(SourceDisk(), {{c.name, "new data", kTimeNs}}));
        CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
        if (c.heldWithSharing != 0) {
            OpenHolder holder("127.0.0.3", "backup", c.name, pair_->Dest().Users().front(), c.heldWithSharing);
            ASSERT_TRUE(holder.Opened());
            result = CopyOneFile(request, &cancel, CopyOptions{});
            // While held: the name still gives complete data, old or new.
            const std::string now = ReadWholeFile(destDisk + "/" + c.name);
            EXPECT_TRUE(now == "old data" || now == "new data") << now;
            EXPECT_TRUE(holder.Release()) << "the other client held the file throughout the copy";
        } else {
            result = CopyOneFile(request, &cancel, CopyOptions{});
        }
        // After the other client closed the file, a complete copy is still there.
        ASSERT_TRUE(fs::exists(destDisk + "/" + c.name));
        const std::string after = ReadWholeFile(destDisk + "/" + c.name);
        EXPECT_EQ(result, c.replaced ? CopyDone : CopyError);
        EXPECT_EQ(after, c.replaced ? "new data" : "old data");
        EXPECT_TRUE(SideFiles(destDisk).empty());
        // Whatever happened, the next copy brings the new data.
        EXPECT_NE(CopyOneFile(request, &cancel, CopyOptions{}), CopyError);
        EXPECT_EQ(ReadWholeFile(destDisk + "/" + c.name), "new data");
        EXPECT_TRUE(SideFiles(destDisk).empty());
    }
    source.Disconnect();
    dest.Disconnect();
}

// A server that restarted under a copy still counts that copy's temporary file as
// open for a moment. The next copy of the file waits a few seconds for it to be
// freed; one held longer is an error that says why, and the copy after succeeds.
TEST_F(DataSafetySmbTest, ALeftoverStillHeldOpenIsRemovedOnceFreed) {
    struct Case {
        const char* label;
        int releaseAfterMs;  // -1: held until the copy has ended
        CopyResult result;
        platform::ErrorCode failure;
        int shareAccess = 3;  // without delete sharing, as the dead connection's open was
    };
    const Case cases[] = {
        {"freed after a moment", 300, CopyDone, platform::kSuccess},
        {"held throughout", -1, CopyError, platform::kSharingViolation},
        // Held with delete sharing, the delete is only pending until the holder lets go,
        // and the name stays taken meanwhile.
        {"delete pending for a moment", 300, CopyDone, platform::kSuccess, 7},
    };
    CShare source = Source(), dest = Dest();
    ASSERT_TRUE(source.Connect(false));
    ASSERT_TRUE(dest.Connect(false));
    const std::string destDisk = pair_->Dest().SharePath("backup");
    const std::string leftover = ".velunor-f.txt.partial";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Wipe(SourceDisk());
        Wipe(destDisk);
        ASSERT_TRUE(WriteTree(SourceDisk(), {{"f.txt", "new data", kTimeNs}}));
        ASSERT_TRUE(WriteTree(destDisk, {{leftover, "half a cop", kTimeNs}}));
        // Owned by the account that wrote it, as a copy through the server leaves it.
        const SambaUser& user = pair_->Dest().Users().front();
        const int uid = user.uid != 0 ? user.uid : 3000;
        ASSERT_EQ(::chown((destDisk + "/" + leftover).c_str(), uid, uid), 0);
        CopyRequest request;
        request.source = source.GetExtendedRemoteName() + "\\f.txt";
        request.destination = dest.GetExtendedRemoteName() + "\\f.txt";
        CancelFlag cancel{0};
        CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
        {
            OpenHolder holder("127.0.0.3", "backup", leftover, user, c.shareAccess);
            ASSERT_TRUE(holder.Opened());
            std::thread copier([&] { result = CopyOneFile(request, &cancel, CopyOptions{}); });
            if (c.releaseAfterMs >= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.releaseAfterMs));
                EXPECT_TRUE(holder.Release()) << "held until released";
            }
            copier.join();
            if (c.releaseAfterMs < 0) EXPECT_TRUE(holder.Release()) << "held until the copy had ended";
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(request.failure, c.failure);
        if (c.result != CopyDone) {
            EXPECT_FALSE(fs::exists(destDisk + "/f.txt"));
            ASSERT_EQ(CopyOneFile(request, &cancel, CopyOptions{}), CopyDone);
        }
        EXPECT_EQ(ReadWholeFile(destDisk + "/f.txt"), "new data");
        EXPECT_TRUE(SideFiles(destDisk).empty());
    }
    source.Disconnect();
    dest.Disconnect();
}

// A copy cut off while the destination server stops answering leaves its
// temporary file behind; the next copy of that file removes it, and the
// destination ends byte-identical to the source.
TEST_F(DataSafetySmbTest, WhatAnInterruptedCopyLeftIsRemovedByTheNextCopy) {
    constexpr int kSmbTimeoutMs = 3000;
    platform::SmbSession::Instance().SetTimeoutMs(kSmbTimeoutMs);
    struct RestoreTimeout {
        ~RestoreTimeout() {
            platform::SmbSession::Instance().SetTimeoutMs(20000);
        }
    } restore;
    const RunContext shortWatchdog{.copyWatchdogMs = 1500};
    {  // large enough that the copy is still running when the server stops; holes read as zeros
        std::ofstream(SourceDisk() + "/big.bin", std::ios::binary) << "start";
        fs::resize_file(SourceDisk() + "/big.bin", 512ull << 20);
        ::chmod((SourceDisk() + "/big.bin").c_str(), 0666);
    }
    const std::string destDisk = pair_->Dest().SharePath("backup");
    CShare source = Source(), dest = Dest();
    ASSERT_TRUE(source.Connect(false));
    ASSERT_TRUE(dest.Connect(false));
    CopyRequest request;
    request.source = source.GetExtendedRemoteName() + "\\big.bin";
    request.destination = dest.GetExtendedRemoteName() + "\\big.bin";
    {  // the earlier copy, made through the server as an earlier pass made it
        ASSERT_TRUE(WriteTree(SourceDisk(), {{"small.bin", "earlier copy", kTimeNs - 1000000000}}));
        CopyRequest earlier;
        earlier.source = source.GetExtendedRemoteName() + "\\small.bin";
        earlier.destination = request.destination;
        CancelFlag noStop{0};
        ASSERT_EQ(CopyOneFile(earlier, &noStop, CopyOptions{}), CopyDone);
    }
    std::atomic<uint64_t> bytes{0};
    request.bytesCopied = &bytes;
    CancelFlag cancel{0};

    CopyResult result = static_cast<CopyResult>(99);  // none a copy returns
    {
        std::thread copier([&] { result = CopyOneFile(request, &cancel, CopyOptions{.context = &shortWatchdog}); });
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (bytes.load() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The whole server, so that no new connection can clean up either.
        std::vector<pid_t> pids = pair_->Dest().ConnectionPids();
        pids.push_back(pair_->Dest().Pid());
        Stall stopped(pids);
        copier.join();
    }
    EXPECT_EQ(result, CopyError);
    EXPECT_EQ(ReadWholeFile(destDisk + "/big.bin"), "earlier copy");
    const size_t leftBehind = SideFiles(destDisk).size();
    std::cout << "side files left by the cut-off copy: " << leftBehind << "\n";

    request.bytesCopied = nullptr;
    CopyResult second = static_cast<CopyResult>(99);  // none a copy returns
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    do {  // the server's own connection may take a moment to come back
        second = CopyOneFile(request, &cancel, CopyOptions{.context = &shortWatchdog});
    } while (second == CopyError && Clock::now() < deadline);
    EXPECT_EQ(second, CopyDone);
    EXPECT_TRUE(SameBytes(destDisk + "/big.bin", SourceDisk() + "/big.bin"));
    EXPECT_TRUE(SideFiles(destDisk).empty());
    source.Disconnect();
    dest.Disconnect();
}

// The copier of the kill test below, run as a process of its own: copies one
// file from the source share (credentials on stdin) until it is killed.
TEST(DataSafetyChild, DISABLED_CopyUntilKilled) {
    const char* source = std::getenv("VELUNOR_TEST_COPY_SOURCE");
    const char* destination = std::getenv("VELUNOR_TEST_COPY_DEST");
    if (!source || !destination) GTEST_SKIP() << "run by the kill test only";
    CShare share;
    share.host = "127.0.0.2";
    share.SetShareName("data");
    std::getline(std::cin, share.userName);
    std::getline(std::cin, share.password);
    ASSERT_TRUE(share.Connect(false));
    CopyRequest request;
    request.source = source;
    request.destination = destination;
    CancelFlag cancel{0};
    CopyOneFile(request, &cancel, CopyOptions{});
}

// A copy killed with SIGKILL in the middle of a file leaves its temporary file;
// the next pass removes it and the destination ends byte-identical.
TEST_F(DataSafetySmbTest, ACopyKilledMidFileLeavesNothingAfterTheNextPass) {
    const std::string sourceFile = SourceDisk() + "/big.bin";
    {  // large enough to be cut off; holes read as zeros
        std::ofstream(sourceFile, std::ios::binary) << "start";
        fs::resize_file(sourceFile, 1ull << 30);
        ::chmod(sourceFile.c_str(), 0666);
    }
    fs::create_directories(localDest_ + "/data");
    ASSERT_TRUE(WriteTree(localDest_ + "/data", {{"big.bin", "earlier copy", kTimeNs}}));

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string home = std::string("HOME=") + std::getenv("HOME");
    const std::string sourceVar = "VELUNOR_TEST_COPY_SOURCE=\\\\?\\UNC\\127.0.0.2\\data\\big.bin";
    const std::string destVar = "VELUNOR_TEST_COPY_DEST=" + localDest_ + "\\data\\big.bin";
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::close(in[1]);
        const char* env[] = {home.c_str(), sourceVar.c_str(), destVar.c_str(), nullptr};
        ::execle(self.c_str(), self.c_str(), "--gtest_also_run_disabled_tests",
                 "--gtest_filter=DataSafetyChild.DISABLED_CopyUntilKilled", static_cast<char*>(nullptr), env);
        ::_exit(127);
    }
    ::close(in[0]);
    const SambaUser& user = pair_->Source().Users().front();
    const std::string credentials = user.name + "\n" + user.password + "\n";
    ASSERT_EQ(::write(in[1], credentials.data(), credentials.size()), static_cast<ssize_t>(credentials.size()));
    ::close(in[1]);

    // Killed as soon as its temporary file holds data.
    bool midFile = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!midFile && Clock::now() < deadline) {
        for (const std::string& side : SideFiles(localDest_)) {
            std::error_code ec;
            if (fs::file_size(side, ec) > 0 && !ec) midFile = true;
        }
        if (!midFile) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(midFile) << "the copy never started";
    EXPECT_EQ(ReadWholeFile(localDest_ + "/data/big.bin"), "earlier copy");
    ASSERT_EQ(SideFiles(localDest_).size(), 1u) << "the killed copy left its temporary file";

    CopyJob job;
    FillJob(job, DestKind::Local);
    PassReport report = RunPass(job);
    EXPECT_EQ(report.runResult, RunResult::Done) << report.resultLog;
    EXPECT_TRUE(SameBytes(localDest_ + "/data/big.bin", sourceFile));
    EXPECT_TRUE(SideFiles(localDest_).empty());
}

// Links already inside a local destination are neither followed nor written
// through: a linked folder and a linked file are errors, their targets untouched.
TEST_F(DataSafetySmbTest, LinksInALocalDestinationAreNotFollowed) {
    ASSERT_TRUE(WriteTree(SourceDisk(), {{"sub/inner.txt", "inner", kTimeNs},
                                         {"file.txt", "file", kTimeNs},
                                         {"plain.txt", "plain", kTimeNs}}));
    const std::string outside = pair_->NewTempDir("outside");
    ASSERT_TRUE(WriteTree(outside, {{"target.txt", "not yours", kTimeNs}}));
    fs::create_directories(localDest_ + "/data");
    ASSERT_EQ(::symlink(outside.c_str(), (localDest_ + "/data/sub").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/target.txt").c_str(), (localDest_ + "/data/file.txt").c_str()), 0);

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        CopyJob job;
        FillJob(job, DestKind::Local);
        PassReport report = RunPass(job);
        const std::string& log = report.resultLog;
        EXPECT_EQ(report.runResult, RunResult::Failed) << log;
        EXPECT_TRUE(Contains(log, Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data\\sub"))) << log;
        EXPECT_TRUE(Contains(log, Item(IDS_ITEM_ERROR, "\\\\127.0.0.2\\data\\file.txt"))) << log;
        EXPECT_EQ(ReadWholeFile(localDest_ + "/data/plain.txt"), "plain");
        EXPECT_FALSE(fs::exists(outside + "/inner.txt"));
        EXPECT_EQ(ReadWholeFile(outside + "/target.txt"), "not yours");
        EXPECT_TRUE(fs::is_symlink(localDest_ + "/data/sub"));
        EXPECT_TRUE(fs::is_symlink(localDest_ + "/data/file.txt"));
        EXPECT_TRUE(SideFiles(localDest_).empty());
        EXPECT_TRUE(SideFiles(outside).empty());
    }
}

}  // namespace
}  // namespace velunor::test
