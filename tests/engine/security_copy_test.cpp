// Carrying owner, group and a filtered DACL across: between the two real test
// servers, to a local folder, and with fakes where a server cannot be made to
// refuse or to hold no DACL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>

#include <sys/stat.h>

#include "engine/ace_lists.h"
#include "engine/acl/acl_editing.h"
#include "engine/copy/file_copy.h"
#include "engine/run_harness.h"
#include "engine/acl/security_copy.h"
#include "fixture/samba_fixture.h"
#include "net/share.h"
#include "fakes/fake_services.h"
#include "platform/services.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;
using platform::Ace;
using platform::SecurityDescriptor;

constexpr uint32_t kFull = 0x1F01FF;
constexpr uint32_t kRead = 0x1200A9;
const char* const kEveryone = "S-1-1-0";
const char* const kSystem = "S-1-5-18";
const char* const kAdministrators = "S-1-5-32-544";
const char* const kUsers = "S-1-5-32-545";

// Counts how often each target system is asked about accounts, and about which SIDs.
class CountingAccounts final : public platform::AccountLookup {
public:
    explicit CountingAccounts(platform::AccountLookup& inner) : inner_(inner) {}
    platform::ErrorCode LookupSids(const std::string& target, const std::vector<std::string>& sids,
                                   std::vector<bool>& named) override {
        {
            std::lock_guard lock(mutex_);
            ++calls_[target];
            asked_.insert(asked_.end(), sids.begin(), sids.end());
        }
        return inner_.LookupSids(target, sids, named);
    }
    int Calls(const std::string& target) {
        std::lock_guard lock(mutex_);
        return calls_[target];
    }
    int AllCalls() {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const auto& [target, count] : calls_) n += count;
        return n;
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    platform::AccountLookup& inner_;
    std::mutex mutex_;
    std::map<std::string, int> calls_;
    std::vector<std::string> asked_;
};

class SecurityCopySmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pair_ = SambaPair::Start().release(); }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        for (const std::string& folder : {pair_->Source().SharePath("data"), pair_->Dest().SharePath("backup")})
            for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        source_ = Share("127.0.0.2", "data", "nasuser", "naspass");
        dest_ = Share("127.0.0.3", "backup", "fsuser", "fspass");
        ASSERT_TRUE(source_.Connect(false));
        ASSERT_TRUE(dest_.Connect(false));
        ForgetKnownAccounts();
    }
    void TearDown() override {
        source_.Disconnect();
        dest_.Disconnect();
        ForgetKnownAccounts();
    }

    // A folder made over SMB, so the share's user owns it and may rewrite its descriptor.
    std::string MakeFolder(const CShare& share, const std::string& name) {
        const std::string path = share.GetExtendedRemoteName() + "\\" + name;
        EXPECT_EQ(platform::Files().CreateFolder(path), platform::kSuccess) << path;
        return path;
    }

    // Owner and group that both servers map to the uid of their first user, the
    // owner of every object it created: neither write asks for a change of owner.
    static SecurityDescriptor Descriptor(unsigned uid, std::vector<Ace> dacl) {
        SecurityDescriptor sd;
        sd.owner = "S-1-22-1-" + std::to_string(uid);
        sd.group = "S-1-22-2-" + std::to_string(uid);
        sd.daclPresent = true;
        sd.dacl = std::move(dacl);
        return sd;
    }
    static unsigned DiskUid(const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_uid : 0;
    }

    SecurityDescriptor ReadDescriptor(const std::string& path) {
        SecurityDescriptor sd;
        EXPECT_EQ(platform::Security().Read(path, sd), platform::kSuccess) << path;
        return sd;
    }

    static SambaPair* pair_;
    CShare source_, dest_;
};
SambaPair* SecurityCopySmbTest::pair_ = nullptr;

TEST_F(SecurityCopySmbTest, EntriesTheDestinationCannotNameAndOnlyInheritedOnesAreDropped) {
    const std::string source = MakeFolder(source_, "folder");
    const std::string dest = MakeFolder(dest_, "folder");
    const unsigned uid = DiskUid(pair_->Source().SharePath("data") + "/folder");
    ASSERT_EQ(uid, DiskUid(pair_->Dest().SharePath("backup") + "/folder"));
    const std::string nasUser = pair_->Source().UserSid("nasuser");
    const std::string nasNone = pair_->Source().MachineSid() + "-513";
    const std::string fsUser = pair_->Dest().UserSid("fsuser");
    ASSERT_EQ(nasUser.rfind("S-1-5-21-", 0), 0u);
    ASSERT_EQ(fsUser.rfind("S-1-5-21-", 0), 0u);

    const std::vector<Ace> written = {
        {0, 0, kFull, kSystem},
        {0, 0, kFull, nasUser},  // two adjacent entries that FS02 cannot name
        {0, 0, kRead, nasNone},
        {0, 0, kRead, kEveryone},
        {0, 0x10, kRead, kUsers},           // only inherited
        {0, 0x13, kFull, kAdministrators},  // inherited and inheritable
        {0, 0, kRead, fsUser},              // an account FS02 knows
    };
    const SecurityDescriptor sd = Descriptor(uid, written);
    ASSERT_EQ(platform::Security().Write(source, sd), platform::kSuccess);
    const SecurityDescriptor stored = ReadDescriptor(source);
    ASSERT_EQ(Sorted(stored.dacl), Sorted(written)) << "the source server changed the descriptor";

    CountingAccounts counting(platform::RealAccountLookup());
    platform::ScopedServices scoped({nullptr, nullptr, nullptr, &counting});
    ASSERT_TRUE(ApplySourceSecurity(source, dest, "127.0.0.3"));
    const SecurityDescriptor copied = ReadDescriptor(dest);
    EXPECT_EQ(copied.owner, sd.owner);
    EXPECT_EQ(copied.group, sd.group);
    EXPECT_EQ(Sorted(copied.dacl), Sorted({{0, 0, kFull, kSystem},
                                           {0, 0, kRead, kEveryone},
                                           {0, 0x13, kFull, kAdministrators},
                                           {0, 0, kRead, fsUser}}));

    // A second object of the same run asks the target nothing more.
    const std::string file = MakeFolder(source_, "second");
    const std::string fileDest = MakeFolder(dest_, "second");
    ASSERT_EQ(platform::Security().Write(file, sd), platform::kSuccess);
    EXPECT_TRUE(ApplySourceSecurity(file, fileDest, "127.0.0.3"));
    EXPECT_EQ(counting.Calls("127.0.0.3"), 1);
    EXPECT_EQ(counting.AllCalls(), 1);
}

TEST_F(SecurityCopySmbTest, WellKnownEntriesNeedNoLookup) {
    const std::string source = MakeFolder(source_, "folder");
    const std::string dest = MakeFolder(dest_, "folder");
    const unsigned uid = DiskUid(pair_->Source().SharePath("data") + "/folder");
    const std::vector<Ace> wellKnown = {
        {0, 0, kFull, kSystem}, {0, 0, kFull, kAdministrators}, {0, 0, kRead, kEveryone}, {0, 0, kRead, kUsers}};
    ASSERT_EQ(platform::Security().Write(source, Descriptor(uid, wellKnown)), platform::kSuccess);

    CountingAccounts counting(platform::RealAccountLookup());
    platform::ScopedServices scoped({nullptr, nullptr, nullptr, &counting});
    ASSERT_TRUE(ApplySourceSecurity(source, dest, "127.0.0.3"));
    EXPECT_EQ(Sorted(ReadDescriptor(dest).dacl), Sorted(wellKnown));
    // Only the owner and group (Unix-account SIDs, machine-local) are asked about.
    for (const std::string& sid : counting.Asked()) EXPECT_EQ(sid.rfind("S-1-22-", 0), 0u) << sid;
}

// A local folder knows no Windows accounts: the filtered descriptor is kept in
// the folder's "user.velunor.ntsd" attribute, without any machine-local SID
// (S-1-5-21, S-1-22) as entry, owner or group.
TEST_F(SecurityCopySmbTest, ALocalDestinationKeepsTheDescriptorWithoutMachineOrDomainAccounts) {
    const std::string source = MakeFolder(source_, "folder");
    const unsigned uid = DiskUid(pair_->Source().SharePath("data") + "/folder");
    const std::string fsUser = pair_->Dest().UserSid("fsuser");
    const std::vector<Ace> written = {{0, 0, kFull, pair_->Source().UserSid("nasuser")},
                                      {0, 0, kRead, fsUser},
                                      {0, 0, kFull, kSystem},
                                      {0, 0x10, kRead, kEveryone},
                                      {0, 0x03, kRead, kUsers}};
    const SecurityDescriptor sd = Descriptor(uid, written);
    ASSERT_EQ(platform::Security().Write(source, sd), platform::kSuccess);

    for (const char* target : {"localhost", ""}) {  // folders name "localhost", files pass the empty host
        SCOPED_TRACE(target);
        const std::string local = pair_->NewTempDir("acl");
        ASSERT_TRUE(ApplySourceSecurity(source, local, target));
        const SecurityDescriptor kept = ReadDescriptor(local);
        EXPECT_EQ(kept.owner, "");
        EXPECT_EQ(kept.group, "");
        EXPECT_TRUE(kept.daclPresent);
        EXPECT_EQ(Sorted(kept.dacl), Sorted({{0, 0, kFull, kSystem}, {0, 0x03, kRead, kUsers}}));
    }
}

class SecurityCopyFakeTest : public ::testing::Test {
protected:
    SecurityCopyFakeTest() : services_({nullptr, nullptr, &security_, &accounts_}) { ForgetKnownAccounts(); }
    ~SecurityCopyFakeTest() override { ForgetKnownAccounts(); }

    platform::FakeSecurityService security_;
    platform::FakeAccountLookup accounts_;
    platform::ScopedServices services_;
};

const char* const kSrc = "\\\\?\\UNC\\nas\\data\\x";
const char* const kDst = "\\\\?\\UNC\\fs\\backup\\x";

TEST_F(SecurityCopyFakeTest, FlagsExactlyInheritedAreDroppedAndAdjacentDropsAreAllTaken) {
    const std::string known = "S-1-5-21-1-2-3-1000";
    accounts_.SetAccounts("fs", {known});
    SecurityDescriptor sd;
    sd.owner = kAdministrators;
    sd.group = kUsers;
    sd.daclPresent = true;
    sd.dacl = {
        {0, 0x10, 1, kEveryone},  {0, 0x10, 2, kSystem},           // adjacent, only inherited
        {0, 0x11, 3, kEveryone},  {0, 0x13, 4, kEveryone},  {0, 0x1F, 5, kEveryone},
        {0, 0x00, 6, "S-1-5-21-9-9-9-1000"}, {1, 0x00, 7, "S-1-5-21-9-9-9-1001"},  // adjacent, unknown
        {0, 0x00, 8, known},      {0, 0x10, 9, known},  // known but only inherited
        {0, 0x02, 10, "S-1-5-22-21"},  // first sub-authority 22: not an account SID
        {0, 0x00, 11, "S-1-5-32-544"},
    };
    security_.Set(kSrc, sd);
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
    SecurityDescriptor out;
    ASSERT_TRUE(security_.Get(kDst, out));
    std::vector<uint32_t> masks;
    for (const Ace& a : out.dacl) masks.push_back(a.mask);
    EXPECT_EQ(masks, (std::vector<uint32_t>{3, 4, 5, 8, 10, 11}));
    EXPECT_EQ(out.owner, sd.owner);
    EXPECT_EQ(out.group, sd.group);
    EXPECT_EQ(accounts_.Calls(), 1);
}

TEST_F(SecurityCopyFakeTest, NoDaclBecomesANullDacl) {
    SecurityDescriptor sd;
    sd.owner = kAdministrators;
    sd.group = kUsers;
    sd.daclPresent = false;
    security_.Set(kSrc, sd);
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
    SecurityDescriptor out;
    ASSERT_TRUE(security_.Get(kDst, out));
    EXPECT_TRUE(out.daclPresent);
    EXPECT_TRUE(out.dacl.empty());
    EXPECT_EQ(accounts_.Calls(), 0);
}

TEST_F(SecurityCopyFakeTest, AFailedReadOrWriteIsAFailure) {
    SecurityDescriptor sd;
    sd.owner = kAdministrators;
    sd.daclPresent = true;
    sd.dacl = {{0, 0, kFull, kEveryone}};
    EXPECT_FALSE(ApplySourceSecurity(kSrc, kDst, "fs")) << "the source has no descriptor to read";
    security_.Set(kSrc, sd);
    security_.FailWrite(kDst, platform::kAccessDenied);
    EXPECT_FALSE(ApplySourceSecurity(kSrc, kDst, "fs"));
    SecurityDescriptor out;
    EXPECT_FALSE(security_.Get(kDst, out));
}

// Owner and group go through the same test as the entries: a machine-local SID
// (S-1-5-21, S-1-22) that the target cannot name is left out, so the
// destination keeps what it has; the DACL is written either way.
TEST_F(SecurityCopyFakeTest, OwnerAndGroupTheTargetCannotNameAreLeftOut) {
    const std::string known = "S-1-5-21-1-2-3-1000", unknown = "S-1-5-21-9-9-9-1000";
    accounts_.SetAccounts("fs", {known, "S-1-22-1-3001"});
    struct Case {
        const char* owner;
        const char* group;
        const char* ownerAfter;
        const char* groupAfter;
    };
    const std::string held = "S-1-5-21-1-2-3-500";
    const Case cases[] = {
        {known.c_str(), "S-1-22-1-3001", known.c_str(), "S-1-22-1-3001"},
        {unknown.c_str(), known.c_str(), held.c_str(), known.c_str()},
        {"S-1-22-1-4000", "S-1-22-2-4000", held.c_str(), held.c_str()},
        {kAdministrators, kUsers, kAdministrators, kUsers},  // well-known: never asked, always kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        security_.Set(kDst, SecurityDescriptor{held, held, true, {{0, 0, kRead, kSystem}}});
        security_.Set(kSrc, SecurityDescriptor{c.owner, c.group, true, {{0, 0, kFull, kEveryone}}});
        ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
        SecurityDescriptor out;
        ASSERT_TRUE(security_.Get(kDst, out));
        EXPECT_EQ(out.owner, c.ownerAfter);
        EXPECT_EQ(out.group, c.groupAfter);
        EXPECT_EQ(out.dacl, (std::vector<Ace>{{0, 0, kFull, kEveryone}}));
    }
}

// Nothing left of the DACL after filtering: owner and group are written, the
// destination keeps the DACL it has (the one it inherited).
TEST_F(SecurityCopyFakeTest, ADaclThatFilteringEmptiesLeavesTheDestinationsDacl) {
    const std::vector<Ace> inherited = {{0, 0x10, kFull, kAdministrators}};
    security_.Set(kDst, SecurityDescriptor{"S-1-5-32-544", "S-1-5-32-544", true, inherited});
    security_.Set(kSrc, SecurityDescriptor{kSystem, kUsers, true,
                                           {{0, 0x10, kRead, kEveryone}, {0, 0x03, kFull, "S-1-5-21-9-9-9-1000"}}});
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
    SecurityDescriptor out;
    ASSERT_TRUE(security_.Get(kDst, out));
    EXPECT_EQ(out.owner, kSystem);
    EXPECT_EQ(out.group, kUsers);
    EXPECT_EQ(out.dacl, inherited);
}

// A target that cannot be asked is a failure of that object, never a silent
// drop; the failure is not remembered, so the next object asks again.
TEST_F(SecurityCopyFakeTest, ALookupThatFailsFailsTheObjectAndIsAskedAgain) {
    const std::string account = "S-1-5-21-1-2-3-1000";
    security_.Set(kSrc, SecurityDescriptor{kSystem, kUsers, true, {{0, 0, kFull, account}}});
    accounts_.FailLookups("fs", platform::kBadNetPath);
    EXPECT_FALSE(ApplySourceSecurity(kSrc, kDst, "fs"));
    SecurityDescriptor out;
    EXPECT_FALSE(security_.Get(kDst, out)) << "nothing may be written";
    accounts_.FailLookups("fs", platform::kSuccess);
    accounts_.SetAccounts("fs", {account});
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
    ASSERT_TRUE(security_.Get(kDst, out));
    EXPECT_EQ(out.dacl, (std::vector<Ace>{{0, 0, kFull, account}}));
    EXPECT_EQ(accounts_.Asked("fs"), (std::vector<std::string>{account, account}));
}

// Each SID is asked of each target once per run, all of an object's SIDs in one call.
TEST_F(SecurityCopyFakeTest, EachSidIsAskedOncePerTargetInOneCallPerObject) {
    const std::string a = "S-1-5-21-1-2-3-1000", b = "S-1-5-21-1-2-3-1001", c = "S-1-22-1-3001";
    security_.Set(kSrc, SecurityDescriptor{c, kUsers, true, {{0, 0, 1, a}, {1, 0, 2, b}, {0, 0x10, 3, kEveryone}}});
    security_.Set("second", SecurityDescriptor{a, c, true, {{0, 0, 1, b}, {0, 0, 2, "S-1-5-21-1-2-3-1002"}}});
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs"));
    EXPECT_EQ(accounts_.Calls(), 1);
    ASSERT_TRUE(ApplySourceSecurity("second", "second-copy", "fs"));
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "other"));
    EXPECT_EQ(accounts_.Calls(), 3);
    std::vector<std::string> asked = accounts_.Asked("fs");
    std::sort(asked.begin(), asked.end());
    std::vector<std::string> once{a, b, "S-1-5-21-1-2-3-1002", c};
    std::sort(once.begin(), once.end());
    EXPECT_EQ(asked, once);
    EXPECT_EQ(accounts_.Asked("other").size(), 3u);
}

// Entry types the text form cannot carry (object entries 5-7, anything but
// allowed and denied) are dropped one by one and counted; the rest is written.
TEST_F(SecurityCopyFakeTest, EntryTypesTheTextFormCannotCarryAreDroppedAndCounted) {
    security_.Set(kSrc, SecurityDescriptor{kSystem, kUsers, true,
                                           {{5, 0, 1, kEveryone}, {6, 0, 2, kEveryone}, {0, 0, 3, kEveryone},
                                            {7, 0, 4, kSystem}, {1, 0, 5, kSystem}, {9, 0, 6, kSystem}}});
    size_t dropped = 99;
    ASSERT_TRUE(ApplySourceSecurity(kSrc, kDst, "fs", &dropped));
    EXPECT_EQ(dropped, 4u);
    SecurityDescriptor out;
    ASSERT_TRUE(security_.Get(kDst, out));
    EXPECT_EQ(out.dacl, (std::vector<Ace>{{0, 0, 3, kEveryone}, {1, 0, 5, kSystem}}));
}

// The copy decision with descriptors: a destination whose data and time match
// is skipped only when it also holds what would be written; otherwise only the
// descriptor is written.
TEST_F(SecurityCopyFakeTest, AMatchingFileIsSkippedOnlyWhenItsDescriptorMatchesToo) {
    const SecurityDescriptor source{kSystem, kUsers, true,
                                    {{0, 0, kRead, kEveryone},
                                     {0, 0, kFull, kAdministrators},
                                     {0, 0x10, 1, kUsers},
                                     {0, 0, kRead, "S-1-5-21-9-9-9-1000"}}};  // the target cannot name it
    const SecurityDescriptor written{kSystem, kUsers, true, {{0, 0, kFull, kAdministrators}, {0, 0, kRead, kEveryone}}};
    struct Case {
        const char* name;
        SecurityDescriptor held;
        platform::ErrorCode writeFailure;
        platform::ErrorCode lookupFailure;
        CopyResult result;
        SecurityDescriptor after;
    };
    SecurityDescriptor otherOwner = written;
    otherOwner.owner = kAdministrators;
    SecurityDescriptor extraEntry = written;
    extraEntry.dacl.push_back({0, 0, kRead, "S-1-5-21-1-2-3-1000"});
    const Case cases[] = {
        {"same, entries in another order", written, 0, 0, CopySkipped, written},
        {"another owner", otherOwner, 0, 0, CopyDone, written},
        {"an extra entry", extraEntry, 0, 0, CopyDone, written},
        {"the write is refused", extraEntry, platform::kAccessDenied, 0, CopyAclError, extraEntry},
        {"the target cannot be asked", extraEntry, 0, platform::kBadNetPath, CopyAclError, extraEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::FakeSecurityService security;
        platform::FakeAccountLookup accounts;
        platform::ScopedServices scoped({nullptr, nullptr, &security, &accounts});
        ForgetKnownAccounts();
        security.Set(kSrc, source);
        security.Set(kDst, c.held);
        if (c.writeFailure) security.FailWrite(kDst, c.writeFailure);
        if (c.lookupFailure) accounts.FailLookups("fs", c.lookupFailure);
        CopyRequest request;
        request.source = kSrc;
        request.destination = kDst;
        EXPECT_EQ(UpdateSecurityOnly(request, "fs"), c.result);
        SecurityDescriptor after;
        ASSERT_TRUE(security.Get(kDst, after));
        EXPECT_EQ(after.owner, c.after.owner);
        EXPECT_EQ(Sorted(after.dacl), Sorted(c.after.dacl));
    }
}

}  // namespace
}  // namespace velunor::test
