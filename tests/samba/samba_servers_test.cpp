// The two test servers: logins, share lists, separate accounts and SIDs,
// share permissions, and the client configuration libsmbclient reads.
#include <gtest/gtest.h>

#include <ostream>
#include <libsmbclient.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixture/samba_fixture.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

class SambaServersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SambaPairOptions options;
        options.sourceShares = {{"data", "", ""}, {"総務", "", ""}, {"closed", "", "", false}};
        options.destShares = {{"backup", "", ""}, {"hidden", "", "browseable = no"}};
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(pair_, nullptr) << "the servers did not start"; }

    static SambaPair* pair_;
};
SambaPair* SambaServersTest::pair_ = nullptr;

struct ServerCase {
    const char* label;
    bool source;
    const char* address;
    const char* netbiosName;
    std::vector<std::string> listedShares;
    std::vector<std::string> unlistedShares;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.label; }

const ServerCase kServers[] = {
    {"source", true, "127.0.0.2", "NAS01", {"data", "総務", "closed"}, {}},
    {"dest", false, "127.0.0.3", "FS02", {"backup"}, {"hidden", "data"}},
};

class EachServerTest : public SambaServersTest, public ::testing::WithParamInterface<ServerCase> {
protected:
    SambaServer& Server() { return GetParam().source ? pair_->Source() : pair_->Dest(); }
    SambaServer& Other() { return GetParam().source ? pair_->Dest() : pair_->Source(); }
};

TEST_P(EachServerTest, HasItsAddressAndName) {
    EXPECT_EQ(Server().Address(), GetParam().address);
    EXPECT_EQ(Server().NetbiosName(), GetParam().netbiosName);
    EXPECT_GT(Server().Pid(), 0);
}

TEST_P(EachServerTest, AcceptsItsUserAndListsItsShares) {
    CommandResult r = Server().RunSmbClient(Server().Users().front(), "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const auto& share : GetParam().listedShares) {
        EXPECT_NE(r.output.find("Disk|" + share + "|"), std::string::npos) << share << "\n" << r.output;
    }
    for (const auto& share : GetParam().unlistedShares) {
        EXPECT_EQ(r.output.find("Disk|" + share + "|"), std::string::npos) << share << "\n" << r.output;
    }
}

TEST_P(EachServerTest, RefusesAWrongPassword) {
    SambaUser wrong = Server().Users().front();
    wrong.password += "x";
    CommandResult r = Server().RunSmbClient(wrong, "");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("NT_STATUS_LOGON_FAILURE"), std::string::npos) << r.output;
}

TEST_P(EachServerTest, DoesNotKnowTheOtherServersUser) {
    CommandResult r = Server().RunSmbClient(Other().Users().front(), "");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.output.find("NT_STATUS_LOGON_FAILURE"), std::string::npos) << r.output;
}

TEST_P(EachServerTest, UserSidLiesInItsMachineDomain) {
    std::string machine = Server().MachineSid();
    ASSERT_EQ(machine.rfind("S-1-5-21-", 0), 0u) << machine;
    std::string user = Server().UserSid(Server().Users().front().name);
    EXPECT_EQ(user.rfind(machine + "-", 0), 0u) << user;
    EXPECT_EQ(Server().UserSid("nobody-here"), "");
}

INSTANTIATE_TEST_SUITE_P(Servers, EachServerTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SambaServersTest, MachineSidsDiffer) {
    EXPECT_NE(pair_->Source().MachineSid(), pair_->Dest().MachineSid());
}

TEST_F(SambaServersTest, FilesWrittenLocallyAreReadableAndWritableOverSmb) {
    SambaServer& nas = pair_->Source();
    std::string folder = nas.SharePath("総務") + "/議事録 2024";
    fs::create_directories(folder);
    std::ofstream(folder + "/会議 🎉.txt") << "old";
    std::string upload = pair_->NewTempDir("upload") + "/new.txt";
    std::ofstream(upload) << "replaced";

    CommandResult r = nas.RunSmbClient(nas.Users().front(), "総務",
                                       "cd \"議事録 2024\"; put \"" + upload + "\" \"会議 🎉.txt\"; ls");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(folder + "/会議 🎉.txt");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "replaced");
}

TEST_F(SambaServersTest, ShareWithRootListingRefusedStillServesKnownFiles) {
    SambaServer& nas = pair_->Source();
    std::ofstream(nas.SharePath("closed") + "/known.txt") << "x";
    CommandResult list = nas.RunSmbClient(nas.Users().front(), "closed", "ls");
    EXPECT_NE(list.output.find("NT_STATUS_ACCESS_DENIED"), std::string::npos) << list.output;
    CommandResult info = nas.RunSmbClient(nas.Users().front(), "closed", "allinfo known.txt");
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_EQ(info.output.find("NT_STATUS_"), std::string::npos) << info.output;
}

TEST_F(SambaServersTest, DosAttributesSetThroughTheServerAreEnforced) {
    SambaServer& nas = pair_->Source();
    std::ofstream(nas.SharePath("data") + "/locked.txt") << "keep";
    ASSERT_TRUE(nas.SetDosAttributes("data", "locked.txt", "+rh"));
    CommandResult info = nas.RunSmbClient(nas.Users().front(), "data", "allinfo locked.txt");
    EXPECT_NE(info.output.find("attributes: RH"), std::string::npos) << info.output;
    CommandResult del = nas.RunSmbClient(nas.Users().front(), "data", "del locked.txt");
    EXPECT_NE(del.output.find("NT_STATUS_ACCESS_DENIED"), std::string::npos) << del.output;
    EXPECT_FALSE(nas.SetDosAttributes("data", "missing.txt", "+r"));
}

void Credentials(SMBCCTX*, const char*, const char*, char*, int, char* user, int userLength,
                 char* password, int passwordLength) {
    snprintf(user, userLength, "%s", "nasuser");
    snprintf(password, passwordLength, "%s", "naspass");
}

bool WaitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The client name is set only in $HOME/.smb/smb.conf, and the server names its
// per-client log after it: the log appearing shows libsmbclient read that file.
TEST_F(SambaServersTest, LibsmbclientReadsThePrivateHomeAndHoldsAConnectionProcess) {
    EXPECT_EQ(std::string(getenv("HOME")), PrepareClientHome());
    ASSERT_TRUE(fs::exists(ClientConfigPath()));
    SambaServer& nas = pair_->Source();
    std::string clientLog = nas.StateDir() + "/log/log.velunor-test";
    fs::remove(clientLog);
    std::vector<pid_t> before = nas.ConnectionPids();

    SMBCCTX* context = smbc_new_context();
    ASSERT_NE(context, nullptr);
    smbc_setFunctionAuthDataWithContext(context, Credentials);
    ASSERT_NE(smbc_init_context(context), nullptr);
    SMBCFILE* dir = smbc_getFunctionOpendir(context)(context, "smb://127.0.0.2/data");
    ASSERT_NE(dir, nullptr) << strerror(errno);

    EXPECT_TRUE(WaitFor([&] { return fs::exists(clientLog); })) << clientLog;
    // Sessions of earlier smbclient runs may still be ending: look for a new process.
    pid_t ours = 0;
    for (pid_t pid : nas.ConnectionPids()) {
        if (std::find(before.begin(), before.end(), pid) == before.end()) ours = pid;
    }
    EXPECT_GT(ours, 0);

    smbc_getFunctionClosedir(context)(context, dir);
    smbc_free_context(context, 1);
    EXPECT_TRUE(WaitFor([&] {
        auto now = nas.ConnectionPids();
        return std::find(now.begin(), now.end(), ours) == now.end();
    }));
}

}  // namespace
}  // namespace velunor::test
