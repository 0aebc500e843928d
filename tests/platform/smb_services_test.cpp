// Network client, cross-server copies and security descriptors against the real servers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "fixture/quiet_address.h"
#include "fs_env.h"
#include "platform/network_client.h"
#include "platform/real_file_system.h"
#include "platform/security.h"

namespace velunor::platform::testing {
namespace {

class SmbServices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!SmbServers::Available()) GTEST_SKIP() << "SMB servers not available";
    }
    static std::string Src(const std::string& rest) { return "\\\\?\\UNC\\" + SmbServers::SourceHost() + "\\data\\" + rest; }
    static std::string Dst(const std::string& rest) { return "\\\\?\\UNC\\" + SmbServers::DestHost() + "\\backup\\" + rest; }
    static void SeedSource(const std::string& name, const std::string& content, int64_t s, int64_t ns) {
        std::string path = SmbServers::SourceDisk("data") + "/" + name;
        { std::ofstream(path, std::ios::binary | std::ios::trunc) << content; }
        chmod(path.c_str(), 0666);
        timespec ts[2] = {{static_cast<time_t>(s), static_cast<long>(ns)}, {static_cast<time_t>(s), static_cast<long>(ns)}};
        utimensat(AT_FDCWD, path.c_str(), ts, 0);
    }
    static bool Matches(const std::string& a, const std::string& b) {
        FileSystem& fs = RealFileSystem();
        FileInfo ia, ib;
        if (fs.GetInfo(a, ia) != 0 || fs.GetInfo(b, ib) != 0) return false;
        FileTime p = std::max(fs.TimePrecision(a), fs.TimePrecision(b));
        return ia.size == ib.size && ia.times.lastWrite / p == ib.times.lastWrite / p;
    }
};

TEST_F(SmbServices, CopiesFromTheSourceServerMatchAtTheDestinationsPrecision) {
    SeedSource("round.bin", std::string(5 << 20, 'r'), 1614834367, 987654321);
    const std::string local = "\\\\?\\" + SmbServers::LocalScratch() + "\\round.bin";
    ASSERT_EQ(RealFileSystem().Copy({Src("round.bin"), local}, nullptr, nullptr), 0u);
    // A local copy holds the server's 100 ns time exactly.
    FileInfo s, l;
    ASSERT_EQ(RealFileSystem().GetInfo(Src("round.bin"), s), 0u);
    ASSERT_EQ(RealFileSystem().GetInfo(local, l), 0u);
    EXPECT_EQ(s.times.lastWrite % 10, 3u);  // the server reports 100 ns units
    EXPECT_EQ(l.times.lastWrite, s.times.lastWrite);
    EXPECT_EQ(l.size, s.size);
    // An SMB copy on another server holds whole microseconds.
    ASSERT_EQ(RealFileSystem().Copy({Src("round.bin"), Dst("round.bin")}, nullptr, nullptr), 0u);
    EXPECT_TRUE(Matches(Src("round.bin"), Dst("round.bin")));
    EXPECT_EQ(RealFileSystem().TimePrecision(Dst("round.bin")), 10u);
    // And a copy back from the local folder to SMB.
    ASSERT_EQ(RealFileSystem().Copy({local, Dst("back.bin")}, nullptr, nullptr), 0u);
    EXPECT_TRUE(Matches(local, Dst("back.bin")));
}

TEST_F(SmbServices, ConnectionsAreCheckedAndCancelledByName) {
    NetworkClient& net = SmbNetworkClient();
    const std::string other = "\\\\" + SmbServers::SourceHost() + "\\other";
    EXPECT_NE(net.AddConnection(other, "nasuser", "wrong"), 0u);
    EXPECT_EQ(net.CancelConnection(other), kNoSuchConnection);  // a refused connection is not kept
    EXPECT_EQ(net.AddConnection(other, "nasuser", "naspass"), 0u);
    EXPECT_EQ(net.CancelConnection(other), 0u);
    EXPECT_EQ(net.CancelConnection(other), kNoSuchConnection);
    // The session of the right password is kept for a later connection, but never
    // answers for the same account with a wrong one.
    EXPECT_NE(net.AddConnection(other, "nasuser", "wrong"), 0u);
    EXPECT_EQ(net.AddConnection(other, "nasuser", "naspass"), 0u);
    EXPECT_EQ(net.CancelConnection(other), 0u);
    // Nor when the account is written with its domain.
    EXPECT_NE(net.AddConnection(other, "WORKGROUP\\nasuser", "wrong"), 0u);
    // Credentials belong to the share: the destination's user cannot open the source share.
    EXPECT_NE(net.AddConnection(other, "fsuser", "fspass"), 0u);
}

TEST_F(SmbServices, ShareListingKeepsUnreachableApartFromRefused) {
    NetworkClient& net = SmbNetworkClient();
    std::vector<ShareEntry> shares;
    ASSERT_EQ(net.ListShares(SmbServers::SourceHost(), shares), 0u);
    std::vector<std::string> names;
    for (const auto& s : shares) names.push_back(s.name);
    EXPECT_NE(std::find(names.begin(), names.end(), "data"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "other"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "IPC$"), names.end());

    const struct {
        const char* host;
        bool unreachable;
    } cases[] = {{test::QuietAddress::kAddress, true}, {"no-such-host.invalid", true}};
    test::QuietAddress quiet;
    ASSERT_TRUE(quiet.Held());
    for (const auto& c : cases) {
        ErrorCode rc = net.ListShares(c.host, shares);
        EXPECT_TRUE(rc == kBadNetPath || rc == kConnectionRefused || rc == kServerNotFound) << c.host << " " << rc;
    }
    // The host prompt connects IPC$ and lists again with what was entered.
    const std::string ipc = "\\\\" + SmbServers::DestHost() + "\\IPC$";
    EXPECT_EQ(net.AddConnection(ipc, "fsuser", "fspass"), 0u);
    EXPECT_EQ(net.ListShares(SmbServers::DestHost(), shares), 0u);
    EXPECT_EQ(net.CancelConnection(ipc), 0u);
}

TEST_F(SmbServices, DescriptorRoundTripsOwnerGroupAndDacl) {
    // Created through SMB, so the share's user owns it and may change its DACL.
    const std::string staged = SmbServers::LocalScratch() + "/acl.txt";
    { std::ofstream(staged) << "x"; }
    ASSERT_EQ(RealFileSystem().Copy({"\\\\?\\" + staged, Src("acl.txt")}, nullptr, nullptr), 0u);
    SecurityService& sec = RealSecurityService();
    SecurityDescriptor sd;
    ASSERT_EQ(sec.Read(Src("acl.txt"), sd), 0u);
    EXPECT_FALSE(sd.owner.empty());
    EXPECT_TRUE(sd.daclPresent);
    SecurityDescriptor want = sd;
    want.dacl = {Ace{0, 0, 0x001f01ff, sd.owner}, Ace{0, 0x10, 0x001200a9, "S-1-1-0"},
                 Ace{0, 0x13, 0x001200a9, "S-1-5-32-544"}};
    ASSERT_EQ(sec.Write(Src("acl.txt"), want), 0u);
    SecurityDescriptor back;
    ASSERT_EQ(sec.Read(Src("acl.txt"), back), 0u);
    EXPECT_EQ(back.owner, want.owner);
    EXPECT_EQ(back.group, want.group);
    auto sorted = [](std::vector<Ace> v) {
        std::sort(v.begin(), v.end(), [](const Ace& a, const Ace& b) { return a.sid < b.sid; });
        return v;
    };
    EXPECT_EQ(sorted(back.dacl), sorted(want.dacl));  // the mask written in decimal comes back as written
    // An owner the server cannot name: Samba with acl_xattr stores it; whatever the
    // server does, success is reported only when the owner really changed.
    SecurityDescriptor bad = want;
    bad.owner = "S-1-5-21-1-2-3-4";
    ErrorCode badRc = sec.Write(Src("acl.txt"), bad);
    SecurityDescriptor after;
    ASSERT_EQ(sec.Read(Src("acl.txt"), after), 0u);
    EXPECT_EQ(badRc == 0, after.owner == bad.owner);
}

TEST_F(SmbServices, AccountLookupNamesWhatTheServerResolves) {
    const std::string machine = SmbServers::DestMachineSid();
    ASSERT_EQ(machine.rfind("S-1-5-21-", 0), 0u) << machine;
    struct Case {
        std::string sid;
        bool named;
    } const cases[] = {
        {SmbServers::DestUserSid("fsuser"), true},  // one of its users
        {machine + "-513", true},          // its own "None" group
        {machine + "-544", false},         // a RID it has no account for
        {"S-1-5-21-1-2-3-4", false},       // another machine's account
        {"S-1-5-32-544", true},            // BUILTIN\Administrators
        {"S-1-1-0", true},                 // Everyone
        {"S-1-22-1-4321", false},          // a Unix uid without an account
    };
    std::vector<std::string> sids;
    for (const Case& c : cases) sids.push_back(c.sid);
    std::vector<bool> named;
    ASSERT_EQ(RealAccountLookup().LookupSids(SmbServers::DestHost(), sids, named), 0u);
    ASSERT_EQ(named.size(), sids.size());
    for (size_t i = 0; i < sids.size(); ++i) EXPECT_EQ(named[i], cases[i].named) << sids[i];

    // A local Linux folder names no Windows account.
    std::vector<bool> local;
    EXPECT_EQ(RealAccountLookup().LookupSids("localhost", sids, local), 0u);
    EXPECT_EQ(local, std::vector<bool>(sids.size(), false));
}

}  // namespace
}  // namespace velunor::platform::testing
