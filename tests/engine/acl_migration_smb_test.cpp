// Whole copy passes with "copy ACLs" between the two real test servers and to a
// local folder. Each server has accounts the other does not know, and both know
// "shared" under the same name and uid; the descriptors at the destination are
// read back entry by entry.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "engine/job/owner_right.h"
#include "engine/ace_lists.h"
#include "engine/job/copy_run.h"
#include "engine/run_harness.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using platform::Ace;
using platform::SecurityDescriptor;

constexpr uint32_t kFull = 0x1F01FF, kRead = 0x1200A9, kWrite = 0x116;
const std::string kEveryone = "S-1-1-0", kSystem = "S-1-5-18", kAdministrators = "S-1-5-32-544",
                  kUsers = "S-1-5-32-545";
// Unix-account SIDs: uid 3001 is "shared" on both hosts, uid 3100 exists only on the source.
const std::string kSharedUid = "S-1-22-1-3001", kSharedGid = "S-1-22-2-3001", kNasOnlyUid = "S-1-22-1-3100",
                  kNasOnlyGid = "S-1-22-2-3100";
const char* const kSourceRoot = "\\\\127.0.0.2\\data";

long long LastWriteNs(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// smbcacls --numeric output: "OWNER:sid", "GROUP:sid", "ACL:sid:type/flags/mask" lines.
SecurityDescriptor ParseSmbCacls(const std::string& output) {
    SecurityDescriptor sd;
    std::istringstream lines(output);
    std::string line;
    auto number = [](const std::string& text) -> unsigned long {
        if (text == "ALLOWED") return 0;
        if (text == "DENIED") return 1;
        return std::stoul(text, nullptr, 0);
    };
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("OWNER:", 0) == 0) sd.owner = line.substr(6);
        if (line.rfind("GROUP:", 0) == 0) sd.group = line.substr(6);
        if (line.rfind("ACL:", 0) != 0) continue;
        const std::string body = line.substr(4);
        const size_t colon = body.rfind(':');
        std::istringstream fields(body.substr(colon + 1));
        std::string type, flags, mask;
        std::getline(fields, type, '/');
        std::getline(fields, flags, '/');
        std::getline(fields, mask, '/');
        sd.daclPresent = true;
        sd.dacl.push_back({static_cast<uint8_t>(number(type)), static_cast<uint8_t>(number(flags)),
                           static_cast<uint32_t>(number(mask)), body.substr(0, colon)});
    }
    return sd;
}

class AclMigrationSmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceUsers = {{"nasuser", "naspass"}, {"shared", "sharedpass", 3001}, {"nasonly", "nasonlypass", 3100}};
        options.destUsers = {{"fsuser", "fspass"}, {"shared", "sharedpass", 3001}, {"fsonly", "fsonlypass", 3200}};
        // The migration accounts administer their shares, as they do on a real
        // migration: they may give objects any owner the host can name.
        options.sourceShares = {{"data", "", "admin users = nasuser"}};
        options.destShares = {{"backup", "", "admin users = fsuser"}, {"plain", "", ""}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        for (const std::string& folder :
             {pair_->Source().SharePath("data"), pair_->Dest().SharePath("backup"), pair_->Dest().SharePath("plain")})
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"),
                              {{"kept.txt", "kept", 1700000000123456700LL},
                               {"foreign-owner.txt", "foreign", 1700000001000000000LL},
                               {"emptied/inner.txt", "inner", 1700000002000000000LL},
                               {"sub/deep.txt", "deep", 1700000003000000000LL}}));
        nasOnly_ = pair_->Source().UserSid("nasonly");
        nasShared_ = pair_->Source().UserSid("shared");
        fsOnly_ = pair_->Dest().UserSid("fsonly");
        ASSERT_EQ(nasOnly_.rfind("S-1-5-21-", 0), 0u);
        ASSERT_EQ(fsOnly_.rfind("S-1-5-21-", 0), 0u);
        ASSERT_NE(nasShared_, pair_->Dest().UserSid("shared")) << "same name, yet another machine's SID";

        CShare source = Source();
        ASSERT_TRUE(source.Connect(false));
        SetSource("kept.txt", kSharedUid, kSharedGid,
                  {{0, 0, kFull, kSystem},
                   {0, 0, kRead, kEveryone},
                   {0, 0x10, kRead, kUsers},            // only inherited
                   {0, 0x13, kFull, kAdministrators},   // inherited and inheritable
                   {0, 0, kFull, nasOnly_},             // the source's own account
                   {1, 0, kWrite, kNasOnlyUid},         // a uid the destination does not have
                   {0, 0, kFull, kSharedUid},           // the account both hosts know
                   {0, 0, kRead, fsOnly_},              // an account of the destination
                   {0, 0, kRead, nasShared_}});         // same name, the source's SID
        SetSource("foreign-owner.txt", nasOnly_, kNasOnlyGid, {{0, 0, kFull, kEveryone}, {0, 0, kRead, kSharedUid}});
        SetSource("emptied", kSharedUid, kSharedGid, {{0, 0x03, kFull, nasOnly_}, {0, 0x10, kRead, kEveryone}});
        source.Disconnect();
        localDest_ = pair_->NewTempDir("dest");
    }

    void SetSource(const std::string& relative, const std::string& owner, const std::string& group,
                   std::vector<Ace> dacl) {
        SecurityDescriptor sd{owner, group, true, std::move(dacl)};
        const std::string path = EnginePath(kSourceRoot, relative);
        ASSERT_EQ(platform::Security().Write(path, sd), platform::kSuccess) << relative;
        SecurityDescriptor stored;
        ASSERT_EQ(platform::Security().Read(path, stored), platform::kSuccess);
        ASSERT_EQ(stored.owner, owner) << relative;
        ASSERT_EQ(Sorted(stored.dacl), Sorted(sd.dacl)) << "the source server changed " << relative;
    }

    static CShare Source() {
        CShare s;
        s.host = "127.0.0.2";
        s.SetShareName("data");
        s.userName = "nasuser";
        s.password = "naspass";
        return s;
    }
    static CShare Dest(const std::string& share) {
        CShare d;
        d.host = "127.0.0.3";
        d.SetShareName(share);
        d.userName = "fsuser";
        d.password = "fspass";
        return d;
    }

    void Fill(CopyJob& job, const std::string& destShare) {
        job.sources = {Source()};
        job.copyAcl = 1;
        job.recordCopiedFiles = 1;
        job.logFolder = pair_->NewTempDir("logs");
        if (destShare.empty()) {
            job.destination = Destination::LocalFolder(localDest_);
        } else {
            job.destination = Destination::OnShare(Share("127.0.0.3", destShare, "fsuser", "fspass"));
        }
    }

    // What the destination server reports for `relative` below backup\data, read
    // with Samba's own tool.
    static SecurityDescriptor ReadAtBackup(const std::string& relative) {
        CommandResult r = pair_->Dest().RunSmbCacls(pair_->Dest().Users().front(), "backup", "data\\" + relative);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        return ParseSmbCacls(r.output);
    }

    static SecurityDescriptor Read(const std::string& path) {
        SecurityDescriptor sd;
        EXPECT_EQ(platform::Security().Read(path, sd), platform::kSuccess) << path;
        return sd;
    }

    // A second pass finds nothing to do: every file skipped, nothing reported as a difference.
    void ExpectQuietSecondPass(const std::string& destShare) {
        CopyJob again;
    Fill(again, destShare);
        PassReport second = RunPass(again);
        EXPECT_EQ(second.runResult, RunResult::Done) << second.resultLog;
        EXPECT_FALSE(second.differences) << second.resultLog;
        for (const char* file : {"kept.txt", "foreign-owner.txt", "emptied\\inner.txt", "sub\\deep.txt"})
            EXPECT_NE(second.resultLog.find(Item(IDS_ITEM_SKIPPED, std::string(kSourceRoot) + "\\" + file)),
                      std::string::npos)
                << file << "\n" << second.resultLog;
    }

    static std::string Item(int word, const std::string& path) { return LoadString(word) + " : " + path + "\r\n"; }

    static SambaPair* pair_;
    std::string nasOnly_, nasShared_, fsOnly_;
    std::string localDest_;
};
SambaPair* AclMigrationSmbTest::pair_ = nullptr;

TEST_F(AclMigrationSmbTest, ShareToShareCarriesWhatTheDestinationCanNameAndASecondPassFindsNothing) {
    CopyJob job;
    Fill(job, "backup");
    PassReport first = RunPass(job);
    ASSERT_EQ(first.runResult, RunResult::Done) << first.resultLog;
    EXPECT_TRUE(first.differences);

    CShare dest = Dest("backup");
    ASSERT_TRUE(dest.Connect(false));
    const std::string root = "\\\\127.0.0.3\\backup\\data";
    // What the destination gives an object it creates itself, for the parts left out.
    ASSERT_EQ(platform::Files().CreateFolder(EnginePath(root, "control")), platform::kSuccess);
    const SecurityDescriptor control = ReadAtBackup("control");
    ASSERT_EQ(platform::Files().CreateFolder(EnginePath(root, "control\\x")), platform::kSuccess);

    const SecurityDescriptor kept = ReadAtBackup("kept.txt");
    EXPECT_EQ(kept.owner, kSharedUid);
    EXPECT_EQ(kept.group, kSharedGid);
    EXPECT_EQ(Sorted(kept.dacl), Sorted({{0, 0, kFull, kSystem},
                                         {0, 0, kRead, kEveryone},
                                         {0, 0x13, kFull, kAdministrators},
                                         {0, 0, kFull, kSharedUid},
                                         {0, 0, kRead, fsOnly_}}));

    // An owner and group the destination cannot name are left out; the DACL is written.
    const SecurityDescriptor foreign = ReadAtBackup("foreign-owner.txt");
    EXPECT_EQ(foreign.owner, control.owner);
    EXPECT_EQ(foreign.group, control.group);
    EXPECT_EQ(Sorted(foreign.dacl), Sorted({{0, 0, kFull, kEveryone}, {0, 0, kRead, kSharedUid}}));

    // A DACL that filtering empties: owner and group are written, the folder keeps
    // what it inherits at the destination, and its contents are copied.
    const SecurityDescriptor emptied = ReadAtBackup("emptied");
    EXPECT_EQ(emptied.owner, kSharedUid);
    EXPECT_EQ(emptied.group, kSharedGid);
    EXPECT_FALSE(emptied.dacl.empty());
    EXPECT_EQ(Sorted(emptied.dacl), Sorted(ReadAtBackup("control\\x").dacl));
    EXPECT_EQ(ReadWholeFile(pair_->Dest().SharePath("backup") + "/data/emptied/inner.txt"), "inner");
    EXPECT_EQ(ReadWholeFile(pair_->Dest().SharePath("backup") + "/data/sub/deep.txt"), "deep");
    dest.Disconnect();
    fs::remove_all(pair_->Dest().SharePath("backup") + "/data/control");

    ExpectQuietSecondPass("backup");
}

TEST_F(AclMigrationSmbTest, ShareToLocalFolderKeepsOnlyWellKnownAndBuiltInAccounts) {
    CopyJob job;
    Fill(job, "");
    PassReport first = RunPass(job);
    ASSERT_EQ(first.runResult, RunResult::Done) << first.resultLog;

    const std::string root = localDest_ + "/data";
    const SecurityDescriptor kept = Read(root + "/kept.txt");
    EXPECT_EQ(kept.owner, "");
    EXPECT_EQ(kept.group, "");
    EXPECT_EQ(Sorted(kept.dacl),
              Sorted({{0, 0, kFull, kSystem}, {0, 0, kRead, kEveryone}, {0, 0x13, kFull, kAdministrators}}));
    const SecurityDescriptor foreign = Read(root + "/foreign-owner.txt");
    EXPECT_EQ(foreign.owner, "");
    EXPECT_EQ(Sorted(foreign.dacl), Sorted({{0, 0, kFull, kEveryone}}));
    const SecurityDescriptor emptied = Read(root + "/emptied");
    EXPECT_EQ(emptied.owner, "");
    EXPECT_FALSE(emptied.daclPresent);
    EXPECT_EQ(ReadWholeFile(root + "/emptied/inner.txt"), "inner");

    ExpectQuietSecondPass("");
}

// A destination that refuses the descriptor (here: an owner the connecting user
// may not give away) keeps the data and times; the item is an ACL error, and the
// next pass tries the descriptor again instead of skipping the file.
TEST_F(AclMigrationSmbTest, ARefusedDescriptorKeepsTheDataAndIsTriedAgainNextPass) {
    CopyJob job;
    Fill(job, "plain");
    PassReport first = RunPass(job);
    EXPECT_EQ(first.runResult, RunResult::Failed);
    const std::string kept = std::string(kSourceRoot) + "\\kept.txt";
    const std::string emptied = std::string(kSourceRoot) + "\\emptied";
    EXPECT_NE(first.resultLog.find(Item(IDS_ITEM_ERROR_ACL, kept)), std::string::npos) << first.resultLog;
    EXPECT_NE(first.resultLog.find(Item(IDS_ITEM_ERROR_ACL, emptied)), std::string::npos) << first.resultLog;
    // The folder's contents are copied, and logged before its own line.
    const size_t inner = first.resultLog.find(" : " + emptied + "\\inner.txt\r\n");
    ASSERT_NE(inner, std::string::npos) << first.resultLog;
    EXPECT_LT(inner, first.resultLog.find(Item(IDS_ITEM_ERROR_ACL, emptied)));
    // An owner that cannot be named is left out, so that file goes through.
    EXPECT_NE(first.resultLog.find(Item(IDS_ITEM_DONE, std::string(kSourceRoot) + "\\foreign-owner.txt")),
              std::string::npos);
    const std::string disk = pair_->Dest().SharePath("plain") + "/data";
    EXPECT_EQ(ReadWholeFile(disk + "/kept.txt"), "kept");
    EXPECT_EQ(ReadWholeFile(disk + "/emptied/inner.txt"), "inner");
    EXPECT_EQ(LastWriteNs(disk + "/kept.txt"), 1700000000123456000LL);  // whole microseconds on SMB

    CopyJob again;
    Fill(again, "plain");
    PassReport second = RunPass(again);
    EXPECT_EQ(second.runResult, RunResult::Failed);
    EXPECT_TRUE(second.differences);
    EXPECT_NE(second.resultLog.find(Item(IDS_ITEM_ERROR_ACL, kept)), std::string::npos) << second.resultLog;
    EXPECT_NE(second.resultLog.find(Item(IDS_ITEM_SKIPPED, std::string(kSourceRoot) + "\\foreign-owner.txt")),
              std::string::npos) << second.resultLog;
}

// Before a run: whether the destination's account may give files other owners. The
// probe it makes for that is gone afterwards, and nothing of the user's is touched.
struct OwnerRightCase {
    const char* share;
    bool refused;
};

void PrintTo(const OwnerRightCase& c, std::ostream* os) { *os << c.share; }

class OwnerRightCheckTest : public AclMigrationSmbTest, public ::testing::WithParamInterface<OwnerRightCase> {};

TEST_P(OwnerRightCheckTest, TellsARefusalAndLeavesNothingBehind) {
    const OwnerRightCase& c = GetParam();
    const std::string disk = pair_->Dest().SharePath(c.share);
    ASSERT_TRUE(WriteTree(disk, {{"user.txt", "the user's", 1700000000000000000LL}}));
    CShare dest = Dest(c.share);
    const OwnerRight right = CheckOwnerRight(std::string("\\\\127.0.0.3\\") + c.share, dest);
    if (c.refused) EXPECT_EQ(right, OwnerRight::Refused);
    else EXPECT_NE(right, OwnerRight::Refused);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"user.txt"});
    EXPECT_EQ(ReadWholeFile(disk + "/user.txt"), "the user's");
}

INSTANTIATE_TEST_SUITE_P(Shares, OwnerRightCheckTest,
                         ::testing::Values(OwnerRightCase{"plain", true},     // an ordinary account
                                           OwnerRightCase{"backup", false}),  // the share's administrator
                         [](const auto& info) { return std::string(info.param.share); });

}  // namespace
}  // namespace velunor::test
