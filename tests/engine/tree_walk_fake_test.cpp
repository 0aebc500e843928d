// Tree walk cases a real server cannot be made to show on demand: existing and new
// destination folders with and without descriptors, entry names that try to leave
// the folder, a stop in the middle of a file copy, and a stop between two shares.
#include <gtest/gtest.h>

#include "engine/forwarding_file_system.h"
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "engine/base/copy_job.h"
#include "engine/copy/file_copy.h"
#include "engine/run_harness.h"
#include "engine/walk/tree_walk.h"
#include "log/copy_run_log.h"
#include "log/error_list.h"
#include "log/log_vocabulary.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "fakes/stand_in_run.h"
#include "platform/message_queue.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using platform::DirEntry;
using platform::DirListing;
using platform::ErrorCode;
using platform::FileSystem;

// These tests run WalkTree, and once a whole pass, over in-memory services, then compare the
// destination, the descriptors, the logs and the posted messages with what each case calls for.
// The fixture holds one set of fakes, a log in a temporary folder and the stop, progress and
// message objects that Walk() passes in. InjectingFileSystem alters listings on their way to the
// walk, while failures and stalls are set on the fake itself. Sources must be prepared before the
// walk starts. Cases from a table build their own file system so that one case leaves nothing
// behind for the next.
constexpr platform::FileTime kTime = 133000000000000000ULL;
const char* const kSourceRoot = "\\\\?\\UNC\\nas\\data";
const char* const kDestRoot = "/dest";
const char* const kDestFolder = "/dest\\data";  // destRoot + "\\" + share name, as the walk joins them

// The fake file system, with extra entries slipped into chosen listings: names a
// hostile or broken server might return.
class InjectingFileSystem final : public test::ForwardingFileSystem {
public:
    // The wrapper keeps a reference only, so the fake must outlive it.
    explicit InjectingFileSystem(platform::FakeFileSystem& inner) : test::ForwardingFileSystem(inner) {}
    void Inject(const std::string& folder, DirEntry entry) { extra_[folder].push_back(std::move(entry)); }
    // Listings report the entry at `path` with the reparse-point bit.
    void MarkReparse(const std::string& path) { reparse_.insert(path); }

    // Extra entries are added only to a listing that could be opened, so a failed open keeps its
    // error. One marked path is enough to wrap the listings of all folders, as the mark is matched
    // entry by entry in Next. The wrapper gets copies of the entries and marks, so later Inject or
    // MarkReparse calls do not change a listing already open.
    std::unique_ptr<DirListing> OpenListing(const std::string& folder, ErrorCode& error) override {
        auto listing = inner_.OpenListing(folder, error);
        auto it = extra_.find(folder);
        std::vector<DirEntry> extra = it == extra_.end() ? std::vector<DirEntry>{} : it->second;
        if (!listing || (extra.empty() && reparse_.empty())) return listing;
        return std::make_unique<Appended>(std::move(listing), std::move(extra), folder, reparse_);
    }

private:
    class Appended final : public DirListing {
    public:
        Appended(std::unique_ptr<DirListing> inner, std::vector<DirEntry> extra, std::string folder,
                 std::set<std::string> reparse)
            : inner_(std::move(inner)), extra_(std::move(extra)), folder_(std::move(folder)), reparse_(std::move(reparse)) {}
        // Real entries come first, then the injected ones. An error other than the end of the list
        // is returned at once and leaves innerDone_ false, so the injected entries stay hidden
        // behind it. Once the end was seen, the inner listing is not asked again. The reparse mark
        // is put on real entries only; an injected entry carries the attributes it was given.
        ErrorCode Next(DirEntry& out) override {
            if (!innerDone_) {
                ErrorCode rc = inner_->Next(out);
                if (rc == platform::kSuccess && reparse_.count(folder_ + "\\" + out.name))
                    out.info.attributes |= platform::kAttrReparsePoint;
                if (rc != platform::kNoMoreFiles) return rc;
                innerDone_ = true;
            }
            if (next_ >= extra_.size()) return platform::kNoMoreFiles;
            out = extra_[next_++];
            return platform::kSuccess;
        }

    private:
        std::unique_ptr<DirListing> inner_;
        std::vector<DirEntry> extra_;
        std::string folder_;
        std::set<std::string> reparse_;
        size_t next_ = 0;
        bool innerDone_ = false;
    };
    std::map<std::string, std::vector<DirEntry>> extra_;
    std::set<std::string> reparse_;
};

class TreeWalkFakeTest : public ::testing::Test {
protected:
    // services_ takes the addresses of the other fakes, so it must stay declared after them; it is
    // then also destroyed before them.
    TreeWalkFakeTest() : files_(fake_), services_({&files_, &network_, &security_, &accounts_}) {}

    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/velunor-walk-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        logFolder_ = pattern;
        share_.host = "nas";
        share_.SetShareName("data");
        fake_.AddFolder(kDestRoot);
        log_ = std::make_unique<LogFile>(logFolder_, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log_->BeginRun(LoadString(IDS_OFF), kDestRoot, CurrentLogTime());
    }
    void TearDown() override { fs::remove_all(logFolder_); }

    // The ints are turned into option flags here. Each call adds to the same log, progress,
    // differences and message queue, so a test that walks twice must reset or allow for what the
    // first walk left.
    WalkResult Walk(int32_t copyAcl = 0, int32_t forceFullCopy = 0) {
        const CopyOptions options{.forceFullCopy = forceFullCopy != 0,
                                  .copyAcl = copyAcl != 0,
                                  .destRoot = kDestRoot,
                                  .context = services_.Context()};
        return WalkTree(options, share_, "", "\\data",
                        {stopEvent_, &cancel_, &differences_, &window_, *log_, nullptr, &progress_});
    }

    std::string ResultLog() const { return ReadWholeFile(log_->ResultLogPath()); }

    // Counting empties the queue and discards the other messages too, so a second call sees only
    // what was posted since the first.
    size_t FileDoneMessages() {
        size_t n = 0;
        while (auto m = window_.Take(0)) n += m->message == platform::WM_COPY_FILE_DONE ? 1 : 0;
        return n;
    }

    // A fake destination of its own for one case of a table, beside the fixture's
    // network and accounts; installed while it lives.
    struct FreshServices {
        // run points at files, security and the shared fakes. It is declared last, so its pointers
        // refer to members that are already built and that outlive it.
        FreshServices(platform::FakeNetworkClient& network, platform::FakeAccountLookup& accounts)
            : run({&files, &network, &security, &accounts}) {
            fake.AddFolder(kDestRoot);
        }
        platform::FakeFileSystem fake;
        platform::FakeSecurityService security;
        InjectingFileSystem files{fake};
        StandInRun run;
    };

    // The line break is part of the result, so a search for it matches only when the path ends the
    // line: the item for \\nas\data is not found in a line that goes on with \a.txt or with an ACL
    // note.
    static std::string Item(int word, const std::string& path) {
        return LoadString(word) + " : " + path + "\r\n";
    }

    platform::FakeFileSystem fake_;
    InjectingFileSystem files_;
    platform::FakeNetworkClient network_;
    platform::FakeSecurityService security_;
    platform::FakeAccountLookup accounts_;
    StandInRun services_;
    std::string logFolder_;
    CShare share_;
    std::unique_ptr<LogFile> log_;
    platform::Event stopEvent_{platform::Event::ResetMode::Auto};
    CancelFlag cancel_{0};
    int32_t differences_ = 0;
    platform::MessageQueue window_;
    CopyProgress progress_;
};

// Two descriptors from here differ only in the SID of their single DACL entry, which is enough for
// a comparison to tell the source's from the destination's.
platform::SecurityDescriptor Descriptor(const std::string& sid) {
    platform::SecurityDescriptor sd;
    sd.owner = "S-1-5-32-544";
    sd.group = "S-1-5-32-545";
    sd.daclPresent = true;
    sd.dacl = {{0, 0, 0x1F01FF, sid}};
    return sd;
}

TEST_F(TreeWalkFakeTest, DestinationFolderStatesAndDescriptorOptions) {
    struct Case {
        const char* name;
        bool existing;
        int32_t copyAcl, forceFullCopy;
        bool differences, descriptorFromSource;
    };
    // Creating the folder counts as a difference, while rewriting the descriptor of an existing
    // one does not: the third case expects no difference but the source's descriptor.
    const Case cases[] = {
        {"existing, no ACL copy", true, 0, 0, false, false},
        {"existing, ACL copy without forced copy: left alone", true, 1, 0, false, false},
        {"existing, ACL copy with forced copy: rewritten", true, 1, 1, false, true},
        {"new empty folder", false, 0, 0, true, false},
        {"new folder with ACL copy", false, 1, 0, true, true},
    };
    const platform::SecurityDescriptor source = Descriptor("S-1-1-0");
    const platform::SecurityDescriptor existing = Descriptor("S-1-5-18");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshServices fresh(network_, accounts_);
        if (c.existing) fresh.fake.AddFolder(kDestFolder);
        fresh.security.Set(kSourceRoot, source);
        // Set for the new-folder cases as well, so that a walk that must not write a descriptor
        // leaves this one to be found, and one that must write it replaces it.
        fresh.security.Set(kDestFolder, existing);
        // The fixture's field outlives each case, so a difference from the case before would
        // otherwise still show here.
        differences_ = 0;

        EXPECT_EQ(Walk(c.copyAcl, c.forceFullCopy), WalkSuccess);
        EXPECT_EQ(differences_ != 0, c.differences);
        EXPECT_TRUE(fresh.fake.Exists(kDestFolder));
        platform::SecurityDescriptor now;
        ASSERT_TRUE(fresh.security.Get(kDestFolder, now));
        EXPECT_EQ(now, c.descriptorFromSource ? source : existing);
    }
}

// A preview over every destination state and descriptor option: the destination keeps
// every path, content and descriptor, no copy is started, and the items are logged as
// the walk that follows logs them, the dropped ACL entries on their lines included.
TEST_F(TreeWalkFakeTest, APreviewWritesNothingAndLogsWhatTheWalkThenDoes) {
    struct Case {
        const char* name;
        bool existing;
        bool copyAcl, forceFullCopy;
    };
    const Case cases[] = {
        {"existing, no ACL copy", true, false, false},
        {"existing, ACL copy", true, true, false},
        {"existing, ACL copy with forced copy", true, true, true},
        {"new folder", false, false, false},
        {"new folder with ACL copy", false, true, false},
        {"new folder, forced copy", false, false, true},
    };
    const std::string sameAtDest = std::string(kDestFolder) + "\\same.txt";
    platform::SecurityDescriptor withObjectEntry = Descriptor("S-1-1-0");
    // An entry of a type the destination cannot hold, added to the source's descriptor so that
    // each item whose ACL is copied drops exactly one entry.
    withObjectEntry.dacl.push_back({5, 0, 1, "S-1-1-0"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshServices fresh(network_, accounts_);
        fresh.fake.AddFile("\\\\nas\\data\\new.txt", "new", kTime);
        fresh.fake.AddFile("\\\\nas\\data\\same.txt", "same", kTime);
        fresh.fake.AddFile("\\\\nas\\data\\sub\\deep.txt", "deep file", kTime);
        fresh.security.Set(kSourceRoot, withObjectEntry);
        for (const char* name : {"\\new.txt", "\\same.txt", "\\sub", "\\sub\\deep.txt"})
            fresh.security.Set(std::string(kSourceRoot) + name, withObjectEntry);
        // The destination's same.txt has the size and time of the source's, so only the descriptor
        // or a forced copy gives a reason to write it. Its descriptor differs from the source's,
        // which makes an early write by the preview visible.
        if (c.existing) {
            fresh.fake.AddFile(sameAtDest, "same", kTime);
            fresh.security.Set(kDestFolder, Descriptor("S-1-5-18"));
            fresh.security.Set(sameAtDest, Descriptor("S-1-5-18"));
        }
        const std::vector<std::string> pathsBefore = fresh.fake.AllPaths();

        // Runs one walk with a log of its own and returns its item lines. Apart from the preview
        // flag and the byte counter both calls get the same input, so a difference in the lines
        // comes from the preview itself.
        auto walk = [&](bool preview, std::atomic<uint64_t>& bytes) {
            LogFile log(logFolder_, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true, preview));
            log.BeginRun(LoadString(IDS_OFF), kDestRoot, CurrentLogTime());
            const CopyOptions options{.forceFullCopy = c.forceFullCopy,
                                      .copyAcl = c.copyAcl,
                                      .destRoot = kDestRoot,
                                      .preview = preview,
                                      .context = fresh.run.Context()};
            int32_t differences = 0;
            EXPECT_EQ(WalkTree(options, share_, "", "\\data",
                               {stopEvent_, &cancel_, &differences, nullptr, log, &bytes, nullptr}),
                      WalkSuccess);
            log.EndRun(LoadString(IDS_RUN_DONE), CurrentLogTime());
            std::vector<std::string> items;
            const std::string text = ReadWholeFile(log.ResultLogPath());
            // Splits the text at each CR LF and keeps the lines that name a source path. The
            // search may run past the current line, so its result must be below end to count; when
            // nothing is found, npos is greater than end and the line is dropped. The break is put
            // back so that lines compare equal to Item().
            for (size_t start = 0, end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
                if (text.find(" : \\\\nas", start) < end) items.push_back(text.substr(start, end - start) + "\r\n");
            return items;
        };
        std::atomic<uint64_t> previewBytes{0}, copiedBytes{0};
        const std::vector<std::string> previewItems = walk(true, previewBytes);
        EXPECT_EQ(fresh.fake.AllPaths(), pathsBefore);
        EXPECT_EQ(fresh.fake.CopyCalls(), 0);
        platform::SecurityDescriptor held;
        // Get succeeds only where a descriptor was set, so for a new folder this expects that the
        // preview stored none.
        EXPECT_EQ(fresh.security.Get(kDestFolder, held), c.existing);
        if (c.existing) {
            EXPECT_EQ(held, Descriptor("S-1-5-18"));
            ASSERT_TRUE(fresh.security.Get(sameAtDest, held));
            EXPECT_EQ(held, Descriptor("S-1-5-18"));
        }

        const std::vector<std::string> copiedItems = walk(false, copiedBytes);
        // new.txt is missing at the destination in each case, so the real walk must change the
        // paths. Without this check, two walks that both did nothing would pass.
        EXPECT_NE(fresh.fake.AllPaths(), pathsBefore);
        // The preview says of each file it would copy whether it is new or would replace
        // one; otherwise its lines are the copy's.
        std::vector<std::string> previewAsCopied;
        // A line that starts with one of the preview words gets the word for a finished copy in
        // its place, and the rest is kept. Lines of folders and skipped files pass unchanged. The
        // vectors are then compared whole, so the order of the lines must agree as well.
        for (std::string item : previewItems) {
            for (int word : {IDS_ITEM_PREVIEW_NEW, IDS_ITEM_PREVIEW_CHANGED})
                if (item.rfind(LoadString(word), 0) == 0) item = LoadString(IDS_ITEM_DONE) + item.substr(LoadString(word).size());
            previewAsCopied.push_back(item);
        }
        EXPECT_EQ(previewAsCopied, copiedItems);
        const std::string newLine = LoadString(IDS_ITEM_PREVIEW_NEW) + " : \\\\nas\\data\\new.txt";
        // Compared as a prefix, because a note about dropped entries may follow the path.
        EXPECT_EQ(std::count_if(previewItems.begin(), previewItems.end(),
                                [&](const std::string& item) { return item.rfind(newLine, 0) == 0; }),
                  1);
        // An unchanged file copied only for its descriptor or by force replaces the destination's.
        if (c.existing && (c.copyAcl || c.forceFullCopy)) {
            const std::string changedLine = LoadString(IDS_ITEM_PREVIEW_CHANGED) + " : \\\\nas\\data\\same.txt";
            EXPECT_EQ(std::count_if(previewItems.begin(), previewItems.end(),
                                    [&](const std::string& item) { return item.rfind(changedLine, 0) == 0; }),
                      1);
        }
        EXPECT_EQ(previewBytes.load(), copiedBytes.load());
        // Every file and folder has its line, with the entry the destination cannot hold.
        EXPECT_EQ(previewItems.size(), 5u);
        if (c.copyAcl && !c.existing) {
            // The root's line comes last, since a folder is logged after its contents; the 1 is
            // the single entry added to the source's descriptor.
            EXPECT_EQ(previewItems.back(), Item(IDS_ITEM_DONE, ItemPathWithAclDetail("\\\\nas\\data", 1)));
        }
    }
}

TEST_F(TreeWalkFakeTest, ProgressCountsEachOutcomeAndNamesTheLastFile) {
    fake_.AddFile("\\\\nas\\data\\new.txt", "new", kTime);
    fake_.AddFile("\\\\nas\\data\\sub\\new2.txt", "new 2", kTime);
    fake_.AddFile("\\\\nas\\data\\same.txt", "same", kTime);
    fake_.AddFolder(kDestFolder);
    fake_.AddFile("/dest/data/same.txt", "same", kTime);  // same size and time: skipped
    fake_.AddFile("\\\\nas\\data\\broken.txt", "broken", kTime);
    // The failure is tied to this one path, so the other copies go through. With new.txt and
    // sub\new2.txt copied, same.txt skipped and broken.txt failed, the counters must read 2, 1 and
    // 1.
    fake_.FailOn(platform::FakeOp::Copy, "\\\\?\\UNC\\nas\\data\\broken.txt", platform::kGenericFailure);

    EXPECT_EQ(Walk(), WalkFailure);
    EXPECT_EQ(progress_.filesCopied.load(), 2u);
    EXPECT_EQ(progress_.filesSkipped.load(), 1u);
    EXPECT_EQ(progress_.filesFailed.load(), 1u);
    // The log's form of a path, as the result log has it.
    const std::string last = progress_.CurrentFile();
    EXPECT_EQ(last.rfind("\\\\nas\\data\\", 0), 0u) << last;
    EXPECT_NE(ResultLog().find(last), std::string::npos) << last;
}

// Causes no server shows on demand: each failed file's line in the error list names
// what failed and why, byte for byte.
TEST_F(TreeWalkFakeTest, EachFailedFileGetsItsReasonInTheErrorList) {
    struct Case {
        const char* name;
        ErrorCode code;
        int part;
        std::string reason;
    };
    const Case cases[] = {
        {"full disk", platform::kDiskFull, IDS_PART_DATA, "移行先の空き容量が足りません"},
        {"path too long", platform::kPathTooLong, IDS_PART_NAME, "パスが長すぎます"},
        {"changed during copy", platform::kSourceChanged, IDS_PART_CHANGED, "コピー中に変更されました"},
        {"refused", platform::kAccessDenied, IDS_PART_DATA, "アクセスが拒否されました"},
        {"connection gone for good", platform::kConnectionLost, IDS_PART_DATA,
         "接続が切れ、再接続の待ち時間内に戻りませんでした"},
        {"no reason known", 4242, IDS_PART_DATA, "エラーが発生しました (コード 4242)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file system for each case, as a failure set for this path in an earlier case would
        // otherwise still apply.
        platform::FakeFileSystem fresh;
        StandInRun run({&fresh, &network_, &security_, &accounts_});
        fresh.AddFolder(kDestRoot);
        fresh.AddFile("\\\\nas\\data\\f.txt", "data", kTime);
        fresh.FailOn(platform::FakeOp::Copy, "\\\\?\\UNC\\nas\\data\\f.txt", c.code);
        // Each case logs into a folder named after its error code, so the list read below holds
        // the lines of this case alone.
        LogFile log(logFolder_ + "/" + std::to_string(c.code), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        fs::create_directories(logFolder_ + "/" + std::to_string(c.code));
        log.BeginRun(LoadString(IDS_OFF), kDestRoot, CurrentLogTime());
        EXPECT_EQ(WalkTree({.destRoot = kDestRoot, .context = run.Context()}, share_, "", "\\data",
                           {stopEvent_, &cancel_, &differences_, &window_, log, nullptr, &progress_}),
                  WalkFailure);
        // The whole file is compared: a UTF-8 byte order mark, the header, the failed file and
        // then its folder, which is listed because something inside it failed. The hex escape ends
        // at the first character that is not a hex digit, so the header text can follow it
        // directly.
        EXPECT_EQ(ReadWholeFile(log.ErrorListPath()),
                  "\xEF\xBB\xBFパス\t失敗した処理\t理由\r\n"
                  "\\\\nas\\data\\f.txt\t" + LoadString(c.part) + "\t" + c.reason + "\r\n" +
                      "\\\\nas\\data\t" + LoadString(IDS_PART_FOLDER) + "\tフォルダー内の項目でエラーが発生しました\r\n");
    }
}

// A copy that makes no progress is given up by the watchdog and listed as stalled.
TEST_F(TreeWalkFakeTest, AStalledCopyIsListedAsStalled) {
    fake_.AddFile("\\\\nas\\data\\slow.bin", "never arrives", kTime);
    fake_.StallCopies(true);
    // Set before the walk, so that the stalled copy is given up after 200 ms and the test stays
    // short.
    services_.Settings().copyWatchdogMs = 200;
    EXPECT_EQ(Walk(), WalkFailure);
    const auto lines = ReadErrorListLines(log_->ErrorListPath(), 10);
    // One line for the file and one for the folder that holds it; the header is not among the
    // lines returned.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "\\\\nas\\data\\slow.bin\t応答なし\t60 秒間応答がありません");
}

// Folders: one the destination link stands in for, a listing refused, a case twin, a
// link and a loop each say why.
TEST_F(TreeWalkFakeTest, RefusedEntriesAndFoldersGetTheirReasons) {
    fake_.AddFile("\\\\nas\\data\\a.txt", "a", kTime);
    files_.Inject("\\\\?\\UNC\\nas\\data", DirEntry{"..\\evil.txt", platform::FileInfo{}});
    // The folder exists and could be listed, so the mark alone is the reason it is refused.
    fake_.AddFolder("\\\\nas\\data\\linked");
    files_.MarkReparse("\\\\?\\UNC\\nas\\data\\linked");
    EXPECT_EQ(Walk(), WalkFailure);
    const std::string list = ReadWholeFile(log_->ErrorListPath());
    EXPECT_NE(list.find("\\\\nas\\data\\..\\evil.txt\t名前\t移行先で使えない名前です\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\\\\nas\\data\\linked\tリンク\tリンクまたはリパースポイントのため、たどりません\r\n"),
              std::string::npos)
        << list;
}

// DACL entries whose type the destination's form cannot hold are dropped one by
// one; the item's line counts them.
TEST_F(TreeWalkFakeTest, DroppedEntryTypesAreCountedOnTheItemsLine) {
    fake_.AddFile("\\\\nas\\data\\a.txt", "a", kTime);
    platform::SecurityDescriptor file = Descriptor("S-1-1-0");
    // The first number of an entry is its type. The file gets two entries of types that are
    // dropped and the folder gets one, so the counts on the two lines differ and cannot be mixed
    // up.
    file.dacl.push_back({5, 0, 1, "S-1-1-0"});
    file.dacl.push_back({6, 0, 2, "S-1-5-18"});
    platform::SecurityDescriptor folder = Descriptor("S-1-5-18");
    folder.dacl.push_back({7, 0x03, 3, "S-1-1-0"});
    security_.Set(std::string(kSourceRoot) + "\\a.txt", file);
    security_.Set(kSourceRoot, folder);

    // Dropped entries do not make the walk fail; the items are logged as done, with the count
    // beside the path.
    EXPECT_EQ(Walk(1), WalkSuccess);
    const std::string log = ResultLog();
    EXPECT_NE(log.find(Item(IDS_ITEM_DONE, ItemPathWithAclDetail("\\\\nas\\data\\a.txt", 2))), std::string::npos)
        << log;
    EXPECT_NE(log.find(Item(IDS_ITEM_DONE, ItemPathWithAclDetail("\\\\nas\\data", 1))), std::string::npos) << log;
    // The checks above build the expected line with the same function the log uses, so they would
    // pass even if it left the number out. This one shows that the count is in the text.
    EXPECT_NE(ItemPathWithAclDetail("x", 2).find("2"), std::string::npos);
    platform::SecurityDescriptor written;
    ASSERT_TRUE(security_.Get(std::string(kDestFolder) + "\\a.txt", written));
    EXPECT_EQ(written.dacl, Descriptor("S-1-1-0").dacl);
}

TEST_F(TreeWalkFakeTest, EntryNamesThatWouldLeaveTheFolderAreNeverFollowed) {
    fake_.AddFile("\\\\nas\\data\\ok.txt", "ok", kTime);
    // What the hostile names would reach if they were followed.
    fake_.AddFile("\\\\nas\\evil\\loot.txt", "loot", kTime);
    fake_.AddFile("/escape.txt", "outside", kTime);
    // Gives an injected entry the time the real files have, so that its name and attributes are
    // what sets it apart.
    auto entry = [](const std::string& name, uint32_t attributes) {
        DirEntry e;
        e.name = name;
        e.info.attributes = attributes;
        e.info.times.lastWrite = kTime;
        return e;
    };
    files_.Inject(kSourceRoot, entry("..\\evil", platform::kAttrDirectory));
    files_.Inject(kSourceRoot, entry("../evil", platform::kAttrDirectory));
    files_.Inject(kSourceRoot, entry("..\\..\\..\\escape.txt", platform::kAttrNormal));
    files_.Inject(kSourceRoot, entry("sub/../../x.txt", platform::kAttrNormal));
    files_.Inject(kSourceRoot, entry("..", platform::kAttrNormal));

    EXPECT_EQ(Walk(), WalkFailure);
    // The refused entries do not add to this value.
    EXPECT_EQ(differences_, 1);
    EXPECT_EQ(fake_.CopyCalls(), 1);  // ok.txt only
    std::string copied;
    EXPECT_TRUE(fake_.ReadFile("/dest/data/ok.txt", copied));
    for (const std::string& path : fake_.AllPaths()) {
        const bool inside = path == "/dest" || path.rfind("/dest/data", 0) == 0 || path.rfind("smb://", 0) == 0 ||
                            path == "/escape.txt";
        EXPECT_TRUE(inside) << path;
    }
    std::string untouched;
    ASSERT_TRUE(fake_.ReadFile("/escape.txt", untouched));
    EXPECT_EQ(untouched, "outside");

    const std::string log = ResultLog();
    EXPECT_NE(log.find(Item(IDS_ITEM_ERROR, "\\\\nas\\data\\..\\evil")), std::string::npos) << log;
    EXPECT_NE(log.find(Item(IDS_ITEM_ERROR, "\\\\nas\\data\\..\\..\\..\\escape.txt")), std::string::npos) << log;
    EXPECT_EQ(log_->Count(CategoryFolder, StatusError), 3);  // two hostile folders and the root
    // Three file entries were injected but two errors are expected: the bare ".." is passed over
    // without an item, as it is a usual part of a listing.
    EXPECT_EQ(log_->Count(CategoryFile, StatusError), 2);
    EXPECT_EQ(log_->Count(CategoryFile, StatusDone), 1);
    EXPECT_EQ(FileDoneMessages(), 3u);  // ok.txt and the two refused files
}

// A folder the server marks as a reparse point (a junction or link) is never
// entered, even when what it points to can be listed: an error of its category.
TEST_F(TreeWalkFakeTest, FoldersMarkedAsReparsePointsAreNotEntered) {
    fake_.AddFile("\\\\nas\\data\\ok.txt", "ok", kTime);
    // The file behind the link makes the folder listable, so entering it would leave a trace in
    // the copies or in the log.
    fake_.AddFile("\\\\nas\\data\\junction\\inside.txt", "behind the link", kTime);
    files_.MarkReparse(std::string(kSourceRoot) + "\\junction");

    EXPECT_EQ(Walk(), WalkFailure);
    EXPECT_EQ(differences_, 1);
    EXPECT_FALSE(fake_.Exists("/dest/data/junction"));
    EXPECT_EQ(fake_.CopyCalls(), 1);  // ok.txt only
    const std::string log = ResultLog();
    EXPECT_NE(log.find(Item(IDS_ITEM_ERROR, "\\\\nas\\data\\junction")), std::string::npos) << log;
    EXPECT_EQ(log.find("inside.txt"), std::string::npos) << log;
    EXPECT_EQ(log_->Count(CategoryFolder, StatusError), 2);  // the junction and the root
    EXPECT_EQ(log_->Count(CategoryFile, StatusDone), 1);
}

TEST_F(TreeWalkFakeTest, AStopDuringAFileCopyGivesThatFileNoItemAndNoFolderItems) {
    fake_.AddFile("\\\\nas\\data\\a.txt", "same", kTime);
    fake_.AddFile("\\\\nas\\data\\sub\\b.txt", "stalls", kTime);
    fake_.AddFile("\\\\nas\\data\\sub\\c.txt", "never", kTime);
    fake_.AddFile("\\\\nas\\data\\z.txt", "never", kTime);
    fake_.AddFile("/dest/data/a.txt", "same", kTime);  // unchanged: skipped without a copy
    // Copies start but do not finish, which holds the walk inside b.txt until the stop arrives.
    // a.txt is not affected, because an unchanged file starts no copy.
    fake_.StallCopies(true);

    std::optional<WalkResult> result;
    std::thread walker([&] { result = Walk(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits until the copy has begun, for at most 10 seconds; a stop sent earlier would test a
    // stop between files instead.
    while (fake_.CopyCalls() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(fake_.CopyCalls(), 1);
    // The flag is set before the event, so whoever the event wakes already finds the stop
    // requested.
    cancel_.store(1);  // what the stop button does
    stopEvent_.Set();
    // result is written on the other thread and may be read only after this join.
    walker.join();

    EXPECT_EQ(result, WalkCancelled);
    EXPECT_EQ(fake_.CopyCalls(), 1);
    EXPECT_FALSE(fake_.Exists("/dest/data/sub/b.txt"));
    const std::string log = ResultLog();
    EXPECT_NE(log.find(Item(IDS_ITEM_SKIPPED, "\\\\nas\\data\\a.txt")), std::string::npos) << log;
    EXPECT_EQ(log.find("b.txt"), std::string::npos) << log;
    EXPECT_EQ(log.find("c.txt"), std::string::npos) << log;
    // sub and the root are unfinished when the stop comes, so neither gets a line.
    EXPECT_EQ(log_->Total(CategoryFolder), 0) << log;
    EXPECT_EQ(FileDoneMessages(), 2u);  // a.txt and the stopped b.txt
}

// Stops the run when the first share is disconnected after its walk.
class StopOnDisconnect final : public platform::NetworkClient {
public:
    StopOnDisconnect(platform::FakeNetworkClient& inner, std::string remoteName)
        : inner_(inner), remoteName_(std::move(remoteName)) {}
    // Null until the test sets it, and no stop is requested while it is null. The job must stay
    // alive for as long as connections may be cancelled.
    CopyJob* job = nullptr;
    ErrorCode AddConnection(const std::string& r, const std::string& u, const std::string& p) override {
        return inner_.AddConnection(r, u, p);
    }
    ErrorCode CancelConnection(const std::string& r) override {
        // Asked before the inner call, which ends the connection. A cancel for a name that is not
        // connected, such as one made before connecting, does not stop the run.
        if (r == remoteName_ && inner_.IsConnected(r) && job) job->RequestStop();
        return inner_.CancelConnection(r);
    }
    ErrorCode ListShares(const std::string& host, std::vector<platform::ShareEntry>& out) override {
        return inner_.ListShares(host, out);
    }

private:
    platform::FakeNetworkClient& inner_;
    std::string remoteName_;
};

TEST_F(TreeWalkFakeTest, AStopBetweenSharesEndsTheRunAsStopped) {
    network_.AddHost("nas", {{"data"}, {"more"}}, "user", "pass");
    fake_.AddFile("\\\\nas\\data\\one.txt", "1", kTime);
    fake_.AddFile("\\\\nas\\more\\two.txt", "2", kTime);
    StopOnDisconnect stopper(network_, "\\\\nas\\data");
    StandInRun run({&files_, &stopper, &security_, &accounts_});

    CopyJob job;
    job.context = run.Context();
    // Set before RunPass, or the disconnect of the first share would pass without a stop.
    stopper.job = &job;
    for (const char* name : {"data", "more"}) {
        CShare s;
        s.host = "nas";
        s.SetShareName(name);
        s.userName = "user";
        s.password = "pass";
        job.sources.push_back(s);
    }
    job.destination = Destination::LocalFolder(kDestRoot);
    job.logFolder = logFolder_;
    job.recordCopiedFiles = 1;
    PassReport report = RunPass(job);

    EXPECT_TRUE(report.cancelled);
    EXPECT_EQ(report.runResult, RunResult::Stopped);
    // Only the first share was begun: the stop arrives while it is being disconnected, before the
    // second one starts.
    EXPECT_EQ(report.Count(platform::WM_COPY_SHARE_BEGIN), 1u);
    ASSERT_FALSE(report.messages.empty());
    EXPECT_EQ(report.messages.back().message, platform::WM_COPY_FINISHED);
    EXPECT_EQ(report.messages.back().wParam, 1u);
    EXPECT_NE(report.resultLog.find("結果           : " + LoadString(IDS_RUN_CANCELLED)), std::string::npos)
        << report.resultLog;
    EXPECT_TRUE(fake_.Exists("/dest/data/one.txt"));
    // The second share leaves not even an empty folder behind, while the file copied from the
    // first share stays.
    EXPECT_FALSE(fake_.Exists("/dest/more"));
}

}  // namespace
}  // namespace velunor::test
