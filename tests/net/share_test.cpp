#include "net/share.h"

#include <gtest/gtest.h>

#include "fixture/case_name.h"
#include "offline_thread.h"

namespace velunor {
namespace {

// Building a remote name asks the resolver about the host; run it where that
// lookup cannot leave the machine.
void Offline(const std::function<void()>& body) {
    if (!test::RunOffline(body)) GTEST_SKIP() << "cannot create a network namespace";
}

TEST(CShare, DefaultRecordIsEmpty) {
    const CShare share;
    EXPECT_EQ(share.host, "");
    EXPECT_EQ(share.shareName, "");
    EXPECT_EQ(share.userName, "");
    EXPECT_EQ(share.password, "");
    EXPECT_EQ(share.skip, 0);
    EXPECT_EQ(share.GetRemoteName(), "");
    EXPECT_EQ(share.GetExtendedRemoteName(), "");
}

struct NameCase {
    const char* host;
    const char* shareName;
    const char* remoteName;
    const char* extendedName;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.host << "\" / \"" << c.shareName << '"';
}

class RemoteName : public ::testing::TestWithParam<NameCase> {};

TEST_P(RemoteName, IsBuiltFromHostAndShare) {
    Offline([] {
        const NameCase& c = GetParam();
        CShare share;
        share.host = c.host;
        share.shareName = c.shareName;
        share.BuildRemoteName();
        EXPECT_EQ(share.GetRemoteName(), c.remoteName);
        EXPECT_EQ(share.GetExtendedRemoteName(), c.extendedName);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RemoteName,
    ::testing::Values(
        NameCase{"nas01", "data", R"(\\nas01\data)", R"(\\?\UNC\nas01\data)"},
        NameCase{"192.168.0.10", "data", R"(\\192.168.0.10\data)", R"(\\?\UNC\192.168.0.10\data)"},
        NameCase{"::1", "data", R"(\\--1.ipv6-literal.net\data)",
                 R"(\\?\UNC\--1.ipv6-literal.net\data)"},
        NameCase{"fe80::1%4", "data", R"(\\fe80--1s4.ipv6-literal.net\data)",
                 R"(\\?\UNC\fe80--1s4.ipv6-literal.net\data)"},
        NameCase{"FE80::1", "data", R"(\\FE80::1\data)", R"(\\?\UNC\FE80::1\data)"},
        NameCase{"NAS01 ", "データ", R"(\\NAS01 \データ)", R"(\\?\UNC\NAS01 \データ)"},
        NameCase{"nas01", "", R"(\\nas01\)", R"(\\?\UNC\nas01\)"},
        NameCase{"", "data", "", ""},
        // Every pair of backslashes is replaced, not only the leading one.
        NameCase{"nas01", R"(a\\b)", R"(\\nas01\a\\b)", R"(\\?\UNC\nas01\a\\?\UNC\b)"}),
    [](const auto& info) { return test::CaseName(info.param.host, info.param.shareName); });

TEST(UncRoot, JoinsHostAndShareAsTheyAre) {
    EXPECT_EQ(UncRoot("nas01", "data"), R"(\\nas01\data)");
    EXPECT_EQ(UncRoot("--1.ipv6-literal.net", "データ"), R"(\\--1.ipv6-literal.net\データ)");
    EXPECT_EQ(UncRoot("nas01", ""), R"(\\nas01\)");
}

TEST(CShare, EmptyHostClearsAnEarlierRemoteName) {
    Offline([] {
        CShare share;
        share.host = "nas01";
        share.SetShareName("data");
        ASSERT_EQ(share.GetRemoteName(), R"(\\nas01\data)");
        share.host.clear();
        share.BuildRemoteName();
        EXPECT_EQ(share.GetRemoteName(), "");
    });
}

TEST(CShare, SetShareNameRebuildsTheRemoteName) {
    Offline([] {
        CShare share;
        share.SetShareName("data");
        EXPECT_EQ(share.shareName, "data");
        EXPECT_EQ(share.GetRemoteName(), "");

        share.host = "nas01";
        share.SetShareName("IPC$");
        EXPECT_EQ(share.shareName, "IPC$");
        EXPECT_EQ(share.GetRemoteName(), R"(\\nas01\IPC$)");
    });
}

TEST(CShare, CopyKeepsEveryFieldAndAStaleRemoteName) {
    Offline([] {
        CShare original;
        original.host = "nas01";
        original.shareName = "data";
        original.userName = "admin";
        original.password = "p@ss word";
        original.skip = 1;
        original.BuildRemoteName();
        original.host = "nas02";  // changed after the last build

        const CShare copied(original);
        CShare assigned;
        assigned = original;
        for (const CShare* share : {&copied, static_cast<const CShare*>(&assigned)}) {
            EXPECT_EQ(share->host, "nas02");
            EXPECT_EQ(share->shareName, "data");
            EXPECT_EQ(share->userName, "admin");
            EXPECT_EQ(share->password, "p@ss word");
            EXPECT_EQ(share->skip, 1);
            EXPECT_EQ(share->GetRemoteName(), R"(\\nas01\data)");
        }
    });
}

}  // namespace
}  // namespace velunor
