// Connecting and disconnecting shares: against the real test servers for what a
// server answers, and with a counting fake for how often the platform is asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fixture/quiet_address.h"
#include "fixture/samba_fixture.h"
#include "net/share.h"
#include "net/smb1_source.h"
#include "fakes/fake_file_system.h"
#include "fakes/fake_services.h"
#include "platform/services.h"

namespace velunor {
namespace {

CShare Share(const std::string& host, const std::string& name, const std::string& user, const std::string& password) {
    CShare s;
    s.host = host;
    s.SetShareName(name);
    s.userName = user;
    s.password = password;
    return s;
}

class ShareConnectionSmbTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}, {"empty", "", ""}, {"closed", "", "", false}};
        pair_ = test::SambaPair::Start(options).release();
        if (pair_) {
            std::ofstream(pair_->Source().SharePath("data") + "/readme.txt") << "hello";
        }
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(pair_, nullptr) << "the servers did not start"; }

    static test::SambaPair* pair_;
};
test::SambaPair* ShareConnectionSmbTest::pair_ = nullptr;

TEST_F(ShareConnectionSmbTest, WhatTheServerAnswers) {
    struct Case {
        const char* name;
        CShare share;
        bool probe;
        bool connected;
    };
    const Case cases[] = {
        {"right password", Share("127.0.0.2", "data", "nasuser", "naspass"), true, true},
        {"wrong password after a working one", Share("127.0.0.2", "data", "nasuser", "wrong"), true, false},
        {"wrong user", Share("127.0.0.2", "data", "fsuser", "fspass"), false, false},
        {"unknown share", Share("127.0.0.2", "nosuch", "nasuser", "naspass"), false, false},
        {"nothing listening at the address", Share("127.0.0.9", "data", "nasuser", "naspass"), false, false},
        {"empty share root, probed", Share("127.0.0.2", "empty", "nasuser", "naspass"), true, true},
        {"root refuses listing, not probed", Share("127.0.0.2", "closed", "nasuser", "naspass"), false, true},
        {"root refuses listing, probed", Share("127.0.0.2", "closed", "nasuser", "naspass"), true, false},
        {"the other server's share", Share("127.0.0.3", "backup", "fsuser", "fspass"), true, true},
    };
    test::QuietAddress quiet;  // "nothing listening at the address"
    ASSERT_TRUE(quiet.Held());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CShare share = c.share;
        EXPECT_EQ(share.Connect(c.probe), c.connected);
        // Whatever Connect left in place, Disconnect ends it; a second one finds
        // nothing (2250) and still succeeds.
        EXPECT_TRUE(share.Disconnect());
        EXPECT_TRUE(share.Disconnect());
    }
}

TEST_F(ShareConnectionSmbTest, AConnectedShareCanBeReadUntilItIsDisconnected) {
    CShare share = Share("127.0.0.2", "data", "nasuser", "naspass");
    ASSERT_TRUE(share.Connect(true));
    const std::string file = share.GetExtendedRemoteName() + "\\readme.txt";
    uint64_t size = 0;
    EXPECT_EQ(platform::Files().GetSize(file, size), platform::kSuccess);
    EXPECT_EQ(size, 5u);
    EXPECT_TRUE(share.DisconnectHost());
    EXPECT_NE(platform::Files().GetSize(file, size), platform::kSuccess);
}

// Counts what CShare asks of the network client; cancelling can be made to fail.
// Allowing SMB1 for a source lowers only the floor: a host that speaks SMB2 or newer
// is still talked to that way.
TEST_F(ShareConnectionSmbTest, WithSmb1AllowedAHostThatOffersSmb2IsStillTalkedToOverIt) {
    const Smb1SourceHost smb1("127.0.0.2", true);
    CShare share = Share("127.0.0.2", "data", "nasuser", "naspass");
    ASSERT_TRUE(share.Connect(true));
    const auto dialects = pair_->Source().SessionDialects();
    EXPECT_FALSE(dialects.empty());
    for (const std::string& dialect : dialects) EXPECT_EQ(dialect.rfind("SMB3", 0), 0u) << dialect;
    share.Disconnect();
}

class CountingNetwork final : public platform::NetworkClient {
public:
    explicit CountingNetwork(platform::FakeNetworkClient& inner) : inner_(inner) {}
    int adds = 0, cancels = 0, lists = 0;
    platform::ErrorCode cancelAnswer = 0;  // 0: the fake's own answer
    platform::ErrorCode listAnswer = 0;
    platform::ErrorCode AddConnection(const std::string& r, const std::string& u, const std::string& p) override {
        ++adds;
        return inner_.AddConnection(r, u, p);
    }
    platform::ErrorCode CancelConnection(const std::string& r) override {
        ++cancels;
        platform::ErrorCode rc = inner_.CancelConnection(r);
        return cancelAnswer != 0 ? cancelAnswer : rc;
    }
    platform::ErrorCode ListShares(const std::string& host, std::vector<platform::ShareEntry>& out) override {
        ++lists;
        if (listAnswer != 0) return listAnswer;
        return inner_.ListShares(host, out);
    }

private:
    platform::FakeNetworkClient& inner_;
};

class ShareConnectionFakeTest : public ::testing::Test {
protected:
    ShareConnectionFakeTest() : counting_(fake_), services_({&files_, &counting_, nullptr, nullptr}) {
        fake_.AddHost("nas", {{"data"}, {"hidden$"}, {"IPC$", platform::ShareType::Ipc}}, "user", "pass");
    }
    platform::FakeNetworkClient fake_;
    platform::FakeFileSystem files_;
    CountingNetwork counting_;
    platform::ScopedServices services_;
};

TEST_F(ShareConnectionFakeTest, RetriesOnceWithADisconnectHostPassAfterEachFailure) {
    struct Case {
        const char* name;
        int failures;
        bool connected;
        int adds, hostPasses;
    };
    const Case cases[] = {
        {"first attempt works", 0, true, 1, 0},
        {"the retry works", 1, true, 2, 1},
        {"both attempts fail", 2, false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counting_.adds = counting_.lists = 0;
        fake_.FailNextConnects(c.failures, platform::kLogonFailure);
        CShare share = Share("nas", "data", "user", "pass");
        EXPECT_EQ(share.Connect(false), c.connected);
        EXPECT_EQ(counting_.adds, c.adds);
        EXPECT_EQ(counting_.lists, c.hostPasses);
        EXPECT_EQ(fake_.IsConnected("\\\\nas\\data"), c.connected);
        share.Disconnect();
    }
}

TEST_F(ShareConnectionFakeTest, DisconnectAnswers) {
    CShare noHost = Share("", "data", "user", "pass");
    EXPECT_TRUE(noHost.remoteName.empty());
    EXPECT_TRUE(noHost.Disconnect());
    EXPECT_EQ(counting_.cancels, 0);

    CShare share = Share("nas", "data", "user", "pass");
    EXPECT_TRUE(share.Disconnect());  // none held: 2250 is success
    counting_.cancelAnswer = platform::kAccessDenied;
    EXPECT_FALSE(share.Disconnect());
}

TEST_F(ShareConnectionFakeTest, DisconnectHostCancelsEveryShareOfTheHostHiddenOnesIncluded) {
    CShare data = Share("nas", "data", "user", "pass");
    CShare hidden = Share("nas", "hidden$", "user", "pass");
    ASSERT_TRUE(data.Connect(false));
    ASSERT_TRUE(hidden.Connect(false));
    EXPECT_TRUE(data.DisconnectHost());
    EXPECT_FALSE(fake_.IsConnected("\\\\nas\\data"));
    EXPECT_FALSE(fake_.IsConnected("\\\\nas\\hidden$"));

    // A host that cannot be enumerated still loses this share's own connection.
    ASSERT_TRUE(data.Connect(false));
    counting_.listAnswer = platform::kBadNetPath;
    EXPECT_TRUE(data.DisconnectHost());
    EXPECT_FALSE(fake_.IsConnected("\\\\nas\\data"));
}

TEST_F(ShareConnectionFakeTest, AProbeCountsAnEmptyRootAsAccessibleAndARefusedListingAsNot) {
    CShare share = Share("nas", "data", "user", "pass");
    EXPECT_TRUE(share.Connect(true));  // the fake root lists only "." and ".."
    files_.FailOn(platform::FakeOp::List, share.GetExtendedRemoteName(), platform::kNoMoreFiles);
    EXPECT_TRUE(share.Connect(true));
    files_.FailOn(platform::FakeOp::List, share.GetExtendedRemoteName(), platform::kAccessDenied);
    EXPECT_FALSE(share.Connect(true));
    EXPECT_TRUE(fake_.IsConnected("\\\\nas\\data"));  // left in place after a failed probe
    EXPECT_TRUE(share.Connect(false));
}

}  // namespace
}  // namespace velunor
