// Share listing against the real test servers: NAS01 (127.0.0.2) with shares
// named like system shares, FS02 (127.0.0.3) with no share but IPC$.
#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "fixture/address_lock.h"
#include "fixture/quiet_address.h"
#include "fixture/samba_fixture.h"
#include "net/host_credential_prompt.h"
#include "net/netns_lab.h"
#include "net/offline_thread.h"
#include "net/share.h"
#include "net/share_listing.h"
#include "net/smb1_source.h"
#include "platform/error_codes.h"
#include "platform/messages.h"
#include "platform/netbios_browse.h"
#include "platform/smb_session.h"
#include "res/strings.h"

namespace velunor {
namespace {

using test::SambaServer;

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

class RecordingWindow : public platform::MessageTarget {
public:
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard lock(mutex_);
        posted_.push_back({message, wParam, lParam});
    }
    std::vector<Posted> Posted_() const {
        std::lock_guard lock(mutex_);
        return posted_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Posted> posted_;
};

// Answers the prompt from a script: each entry is either credentials or a cancel.
class ScriptedPrompt : public HostCredentialPrompt {
public:
    struct Answer {
        bool confirm;
        std::string userName;
        std::string password;
    };
    explicit ScriptedPrompt(std::deque<Answer> answers) : answers_(std::move(answers)) {}

    bool AskHostCredentials(CShare& ipcRecord) override {
        ++asked;
        hostsAsked.push_back(ipcRecord.host);
        userNamesShown.push_back(ipcRecord.userName);
        if (answers_.empty()) return false;
        Answer answer = answers_.front();
        answers_.pop_front();
        if (!answer.confirm) return false;
        ipcRecord.userName = answer.userName;
        ipcRecord.password = answer.password;
        return true;
    }

    int asked = 0;
    std::vector<std::string> hostsAsked;
    std::vector<std::string> userNamesShown;

private:
    std::deque<Answer> answers_;
};

// The side as WM_SHARE_LIST_DONE carries it.
intptr_t Posted(ListingSide side) { return static_cast<intptr_t>(side); }

// The names of the oldest listing result not yet taken, which must be of `side`.
std::vector<std::string> ListedNames(ShareListResults& results, ListingSide side) {
    std::optional<ShareListResult> result = results.Take();
    if (!result) {
        ADD_FAILURE() << "no listing result";
        return {};
    }
    EXPECT_EQ(result->side, side);
    return result->names;
}

class ShareListingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/velunor-listing-XXXXXX";
        if (!mkdtemp(pattern)) return;
        stateRoot_ = new std::string(pattern);
        chmod(pattern, 0755);
        // Like many NAS boxes, both refuse to list their shares to anonymous clients.
        test::SambaServerOptions nas;
        nas.address = "127.0.0.2";
        nas.netbiosName = "NAS01";
        nas.users = {{"nasuser", "naspass"}};
        nas.shares = {{"data", "", ""}, {"Print$", "", ""}, {"fax$", "", ""}, {"ADMIN$", "", ""}, {"D$", "", ""}};
        nas.extraGlobalConfig = "restrict anonymous = 2\n";
        source_ = SambaServer::Start(nas, *stateRoot_).release();
        test::SambaServerOptions fs;
        fs.address = "127.0.0.3";
        fs.netbiosName = "FS02";
        fs.users = {{"fsuser", "fspass"}};
        fs.extraGlobalConfig = "restrict anonymous = 2\n";
        dest_ = SambaServer::Start(fs, *stateRoot_).release();
        quiet_ = new test::QuietAddress;  // the unreachable host of these tests
    }
    static void TearDownTestSuite() {
        delete source_;
        delete dest_;
        delete quiet_;
        source_ = dest_ = nullptr;
        quiet_ = nullptr;
        if (stateRoot_) {
            std::error_code ec;
            std::filesystem::remove_all(*stateRoot_, ec);
            delete stateRoot_;
            stateRoot_ = nullptr;
        }
    }
    void SetUp() override {
        ASSERT_TRUE(quiet_ && quiet_->Held()) << test::QuietAddress::kAddress;
        ASSERT_NE(source_, nullptr) << "NAS01 did not start";
        ASSERT_NE(dest_, nullptr) << "FS02 did not start";
    }
    void TearDown() override {
        // Each test starts without connections to the hosts and without cached sessions.
        for (const char* host : {"127.0.0.2", "127.0.0.3", "127.0.0.9"}) {
            CShare ipc;
            ipc.host = host;
            ipc.SetShareName("IPC$");
            ipc.Disconnect();
        }
        platform::SmbSession::Instance().PurgeIdleSessions();
    }

    // Runs one listing on this thread (the routine is the thread's body), with the
    // account the user typed in the main window, if any.
    std::int32_t List(const std::string& host, ListingSide side, ScriptedPrompt& prompt,
                      const std::string& typedUser = "", const std::string& typedPassword = "") {
        ShareListRequest request;
        request.window = &window_;
        request.results = &results_;
        request.side = side;
        request.host = host;
        request.prompt = &prompt;
        request.userName = typedUser;
        request.password = typedPassword;
        return ShareListingThread(request);
    }

    static SambaServer* source_;
    static SambaServer* dest_;
    static std::string* stateRoot_;
    static test::QuietAddress* quiet_;
    RecordingWindow window_;
    ShareListResults results_;
};

SambaServer* ShareListingTest::source_ = nullptr;
SambaServer* ShareListingTest::dest_ = nullptr;
std::string* ShareListingTest::stateRoot_ = nullptr;
test::QuietAddress* ShareListingTest::quiet_ = nullptr;

TEST_F(ShareListingTest, WrongPasswordThenTheRightOneListsWithOnePromptPerRefusal) {
    ScriptedPrompt prompt({{true, "nasuser", "wrong"}, {true, "nasuser", "naspass"}});
    EXPECT_EQ(List("127.0.0.2", kSourceSide, prompt), 0);

    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, platform::WM_SHARE_LIST_DONE);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, Posted(kSourceSide));
    // The anonymous try and the wrong password are refused: two prompts, each for
    // the host and with an empty user name.
    EXPECT_EQ(prompt.asked, 2);
    EXPECT_EQ(prompt.hostsAsked, (std::vector<std::string>{"127.0.0.2", "127.0.0.2"}));
    EXPECT_EQ(prompt.userNamesShown, (std::vector<std::string>{"", ""}));
    // IPC$, Print$ and fax$ are dropped; ADMIN$ and D$ stay, in the host's order.
    auto names = ListedNames(results_, kSourceSide);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ADMIN$", "D$", "data"}));
}

// Listings that end before anyone reads their messages, as when a new listing starts
// while the window is busy: each message takes the result posted with it, so an
// earlier listing keeps its own host's names and outcome, whatever ran after it.
TEST_F(ShareListingTest, ListingsReadLateKeepTheirOwnResults) {
    struct Case {
        const char* host;
        ListingSide side;
        ScriptedPrompt::Answer answer;
        platform::ErrorCode code;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // First, while no account has a session with NAS01: it refuses the anonymous listing.
        {"127.0.0.2", kDestSide, {false, "", ""}, platform::kAccessDenied, {}},
        {"127.0.0.2", kSourceSide, {true, "nasuser", "naspass"}, platform::kSuccess, {"ADMIN$", "D$", "data"}},
        {"127.0.0.3", kSourceSide, {true, "fsuser", "fspass"}, platform::kSuccess, {}},
    };
    for (const Case& c : cases) {
        ScriptedPrompt prompt({c.answer});
        List(c.host, c.side, prompt);
    }
    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].host);
        std::optional<ShareListResult> result = results_.Take();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->side, cases[i].side);
        EXPECT_EQ(Posted(result->side), posted[i].lParam);
        EXPECT_EQ(result->refusal, cases[i].code);
        EXPECT_EQ(result->refusal, posted[i].wParam);
        std::sort(result->names.begin(), result->names.end());
        EXPECT_EQ(result->names, cases[i].names);
    }
    EXPECT_FALSE(results_.Take());
}

struct TypedAccountCase {
    const char* label;
    const char* password;
    int prompts;  // 0: the typed account was enough
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const TypedAccountCase& c, std::ostream* os) { *os << "password \"" << c.password << "\", " << c.prompts << " prompt(s)"; }

class ShareListingTypedAccountTest : public ShareListingTest,
                                     public ::testing::WithParamInterface<TypedAccountCase> {};

TEST_P(ShareListingTypedAccountTest, TheTypedAccountIsTriedBeforeThePrompt) {
    const TypedAccountCase c = GetParam();
    ScriptedPrompt prompt({{true, "nasuser", "naspass"}});
    EXPECT_EQ(List("127.0.0.2", kSourceSide, prompt, "nasuser", c.password), 0);
    EXPECT_EQ(prompt.asked, c.prompts);
    // A prompt after a refused typed account shows its user name for correction.
    if (c.prompts > 0) EXPECT_EQ(prompt.userNamesShown, std::vector<std::string>{"nasuser"});
    auto names = ListedNames(results_, kSourceSide);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ADMIN$", "D$", "data"}));
}

INSTANTIATE_TEST_SUITE_P(Accounts, ShareListingTypedAccountTest,
                         ::testing::Values(TypedAccountCase{"RightPassword", "naspass", 0},
                                           TypedAccountCase{"WrongPassword", "wrong", 1}),
                         [](const auto& info) { return std::string(info.param.label); });

struct CancelCase {
    const char* label;
    const char* host;
    int expectedStringId;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const CancelCase& c, std::ostream* os) { *os << "host " << c.host << ", message " << c.expectedStringId; }

class ShareListingCancelTest : public ShareListingTest,
                               public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ShareListingCancelTest, CancelEndsWithTheRefusalAndItsMessageClass) {
    const CancelCase c = GetParam();
    ScriptedPrompt prompt({{false, "", ""}});
    EXPECT_EQ(List(c.host, kDestSide, prompt), 1);

    EXPECT_EQ(prompt.asked, 1);
    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, platform::WM_SHARE_LIST_DONE);
    EXPECT_NE(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, Posted(kDestSide));
    EXPECT_EQ(ShareListErrorStringId(static_cast<platform::ErrorCode>(posted[0].wParam)), c.expectedStringId)
        << "code " << posted[0].wParam;
    EXPECT_EQ(ListedNames(results_, kDestSide).size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, ShareListingCancelTest,
    ::testing::Values(
        // Nothing listens there: the host cannot be reached.
        CancelCase{"UnreachableHost", "127.0.0.9", IDS_ERR_HOST_UNREACHABLE},
        // NAS01 refuses the anonymous listing: access denied.
        CancelCase{"AnonymousListingRefused", "127.0.0.2", IDS_ERR_SHARE_LIST}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ShareListingTest, HostWhoseOnlyShareIsIpcGivesAnEmptyList) {
    ScriptedPrompt prompt({{true, "fsuser", "fspass"}});
    EXPECT_EQ(List("127.0.0.3", kDestSide, prompt), 0);
    EXPECT_EQ(prompt.asked, 1);

    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(posted[0].lParam, Posted(kDestSide));
    EXPECT_EQ(ListedNames(results_, kDestSide).size(), 0u);
}

// A host that is up but has no SMB service turns the connection away, and the
// listing says so rather than that it did not answer. The address is locked, so
// no other test's server listens there meanwhile.
TEST_F(ShareListingTest, HostWithNothingListeningIsReportedAsRefused) {
    const std::string address = "127.0.0.37";
    test::AddressLock lock;
    ASSERT_TRUE(lock.Acquire(address, 300)) << address;
    ScriptedPrompt prompt({});
    EXPECT_EQ(List(address, kDestSide, prompt), 1);

    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, platform::WM_SHARE_LIST_DONE);
    EXPECT_EQ(posted[0].wParam, platform::kConnectionRefused);
    EXPECT_EQ(ShareListErrorStringId(static_cast<platform::ErrorCode>(posted[0].wParam)), IDS_ERR_HOST_UNREACHABLE);
}

// NetBIOS browsing narrows libsmbclient's process-wide dialect range to NT1 for
// its own duration; SMB2-only hosts must still be listed afterwards.
TEST_F(ShareListingTest, ListingStillWorksAfterANetbiosBrowse) {
    if (!test::CanCreateNamespaces()) GTEST_SKIP() << "network namespaces need root";
    // Browsed from a namespace of its own with one broadcast interface and no host.
    auto lab = test::NetnsLab::Create();
    ASSERT_TRUE(lab);
    std::vector<std::string> workgroups;
    lab->Hub().Run([&] { platform::BrowseNetbiosWorkgroups(workgroups); });
    EXPECT_TRUE(workgroups.empty());

    ScriptedPrompt prompt({{true, "nasuser", "naspass"}});
    EXPECT_EQ(List("127.0.0.2", kSourceSide, prompt), 0);
    const auto posted = window_.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, 0u);
    EXPECT_EQ(ListedNames(results_, kSourceSide).size(), 3u);
}

// velunor-cli --list-shares: names on stdout, the main window's message on a refusal.
TEST_F(ShareListingTest, CommandLineListsWithTheAuthFileAndReportsRefusals) {
    const std::string authPath = *stateRoot_ + "/list.auth";
    std::ofstream(authPath) << "username = nasuser\npassword = naspass\n";
    const std::string cli = std::string(VELUNOR_BINARY_DIR) + "/velunor-cli";

    test::CommandResult listed = test::RunCommand({cli, "--list-shares", "127.0.0.2", "--auth", authPath}, {});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    for (const char* name : {"ADMIN$\n", "D$\n", "data\n"}) {
        EXPECT_NE(listed.output.find(name), std::string::npos) << listed.output;
    }
    for (const char* name : {"IPC$", "Print$", "fax$"}) {
        EXPECT_EQ(listed.output.find(name), std::string::npos) << listed.output;
    }

    test::CommandResult unreachable = test::RunCommand({cli, "--list-shares", "127.0.0.9", "--auth", authPath}, {});
    EXPECT_NE(unreachable.exitCode, 0);
    EXPECT_NE(unreachable.output.find(LoadString(IDS_ERR_HOST_UNREACHABLE)), std::string::npos) << unreachable.output;

    std::ofstream(authPath) << "username = nasuser\npassword = wrong\n";
    test::CommandResult refused = test::RunCommand({cli, "--list-shares", "127.0.0.2", "--auth", authPath}, {});
    EXPECT_NE(refused.exitCode, 0);
    std::string named = LoadString(IDS_ERR_ACCOUNT_REFUSED);
    named.replace(named.find("%1"), 2, "nasuser");
    EXPECT_NE(refused.output.find(named), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("wrong"), std::string::npos) << refused.output;
}

// Without a broadcast interface there is nobody to browse, and nothing fails.
TEST(NetbiosBrowseTest, NoBroadcastInterfaceFindsNothing) {
    std::vector<std::string> workgroups{"stale"}, hosts{"stale"};
    bool browsed = true;
    ASSERT_TRUE(test::RunOffline([&] {
        browsed = platform::BrowseNetbiosWorkgroups(workgroups) || platform::BrowseNetbiosHosts("WORKGROUP", hosts);
    }));
    EXPECT_FALSE(browsed);
    EXPECT_TRUE(workgroups.empty());
    EXPECT_TRUE(hosts.empty());
}

TEST(IsSystemShareTest, DropsOnlyIpcFaxAndPrintInAnyCase) {
    const struct {
        const char* name;
        bool system;
    } cases[] = {{"IPC$", true},  {"ipc$", true},   {"Print$", true}, {"PRINT$", true},
                 {"fax$", true},  {"ADMIN$", false}, {"D$", false},    {"IPC", false},
                 {"ipc$ ", false}, {"printer", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(IsSystemShare(c.name), c.system) << c.name;
}

// A refused account is named as such (the message carries the account).
TEST(ShareListErrorStringIdTest, TellsUnreachableHostsFromOtherRefusals) {
    const struct {
        platform::ErrorCode code;
        int id;
    } cases[] = {{0, 0}, {53, IDS_ERR_HOST_UNREACHABLE}, {1225, IDS_ERR_HOST_UNREACHABLE}, {2103, IDS_ERR_HOST_UNREACHABLE},
                 {5, IDS_ERR_SHARE_LIST}, {31, IDS_ERR_SHARE_LIST}, {platform::kSmb1Only, IDS_ERR_SMB1_ONLY},
                 {platform::kLogonFailure, IDS_ERR_ACCOUNT_REFUSED}, {platform::kInvalidPassword, IDS_ERR_ACCOUNT_REFUSED}};
    for (const auto& c : cases) EXPECT_EQ(ShareListErrorStringId(c.code), c.id) << c.code;
}

// An old NAS that speaks only SMB1 (NT1) and, like many, lists nothing to
// anonymous clients; FS02 is a current host.
class Smb1ListingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        test::SambaPairOptions options;
        options.sourceSmb1Only = true;
        options.sourceShares = {{"data", "", ""}, {"総務", "", ""}};
        options.sourceExtraGlobalConfig = "restrict anonymous = 2\n";
        pair_ = test::SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(pair_, nullptr) << "the servers did not start"; }
    void TearDown() override {
        CShare ipc;
        ipc.host = "127.0.0.2";
        ipc.SetShareName("IPC$");
        ipc.Disconnect();
        platform::SmbSession::Instance().PurgeIdleSessions();
    }

    std::int32_t List(ListingSide side, bool allowSmb1, ScriptedPrompt& prompt, RecordingWindow& window) {
        ShareListRequest request;
        request.window = &window;
        request.results = &results_;
        request.side = side;
        request.host = "127.0.0.2";
        request.prompt = &prompt;
        request.allowSmb1 = allowSmb1;
        return ShareListingThread(request);
    }

    static test::SambaPair* pair_;
    ShareListResults results_;
};
test::SambaPair* Smb1ListingTest::pair_ = nullptr;

TEST_F(Smb1ListingTest, TheOptionDecidesWhetherAnSmb1OnlySourceIsListedOrNamedAsSuch) {
    struct Case {
        const char* name;
        ListingSide side;
        bool allowSmb1;
        platform::ErrorCode code;
        int prompts;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // No account makes the host speak SMB2: no prompt, the message that names the option.
        {"source without the option", kSourceSide, false, platform::kSmb1Only, 0, {}},
        {"source with the option", kSourceSide, true, 0, 1, {"data", "総務"}},
        // The option belongs to the source side only.
        {"destination side with the option", kDestSide, true, platform::kSmb1Only, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingWindow window;
        ScriptedPrompt prompt({{true, "nasuser", "naspass"}});
        EXPECT_EQ(List(c.side, c.allowSmb1, prompt, window), c.code == 0 ? 0 : 1);
        EXPECT_EQ(prompt.asked, c.prompts);
        const auto posted = window.Posted_();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].wParam, c.code);
        EXPECT_EQ(posted[0].lParam, Posted(c.side));
        auto names = ListedNames(results_, c.side);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        TearDown();
    }
}

// NetBIOS browsing talks NT1 with its own context; the process-wide range it
// leaves behind must not let an SMB1-only host in without the option.
TEST_F(Smb1ListingTest, AfterANetbiosBrowseAnSmb1OnlyHostIsStillRefusedWithoutTheOption) {
    if (!test::CanCreateNamespaces()) GTEST_SKIP() << "network namespaces need root";
    auto lab = test::NetnsLab::Create();
    ASSERT_TRUE(lab);
    std::vector<std::string> workgroups;
    lab->Hub().Run([&] { platform::BrowseNetbiosWorkgroups(workgroups); });

    ScriptedPrompt prompt({{true, "nasuser", "naspass"}});
    RecordingWindow window;
    EXPECT_EQ(List(kSourceSide, false, prompt, window), 1);
    const auto posted = window.Posted_();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].wParam, platform::kSmb1Only);
}

TEST_F(Smb1ListingTest, AShareConnectsOverNt1OnlyWhileTheSourceHoldsThePermission) {
    CShare share;
    share.host = "127.0.0.2";
    share.SetShareName("data");
    share.userName = "nasuser";
    share.password = "naspass";
    EXPECT_EQ(share.TryConnect(true), platform::kSmb1Only);
    EXPECT_FALSE(share.Connect(true));
    {
        const Smb1SourceHost smb1(share.host, true);
        EXPECT_EQ(share.TryConnect(true), platform::kSuccess);
        const auto dialects = pair_->Source().SessionDialects();
        EXPECT_FALSE(dialects.empty());
        for (const std::string& dialect : dialects) EXPECT_EQ(dialect, "NT1");
        share.Disconnect();
    }
    {
        const Smb1SourceHost notAsked(share.host, false);
        EXPECT_EQ(share.TryConnect(true), platform::kSmb1Only);
    }
}

}  // namespace
}  // namespace velunor
