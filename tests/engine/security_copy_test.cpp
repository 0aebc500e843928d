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

#include "engine/acl_editing.h"
#include "engine/security_copy.h"
#include "fixture/samba_fixture.h"
#include "net/share.h"
#include "platform/fake_services.h"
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

std::vector<Ace> Sorted(std::vector<Ace> aces) {
    std::sort(aces.begin(), aces.end(), [](const Ace& a, const Ace& b) {
        return std::tie(a.sid, a.flags, a.type, a.mask) < std::tie(b.sid, b.flags, b.type, b.mask);
    });
    return aces;
}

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

    static CShare Share(const std::string& host, const std::string& name, const std::string& user,
                        const std::string& password) {
        CShare s;
        s.host = host;
        s.SetShareName(name);
        s.userName = user;
        s.password = password;
        return s;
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

}  // namespace
}  // namespace velunor::test
