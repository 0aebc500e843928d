// velunor-cli --copy-acl between the two test hosts, connected as the accounts
// that administer their shares (as a migration is run).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>

#include "cli/cli_process.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The descriptor lines of smbcacls --numeric output (its "REVISION" and "CONTROL" lines aside).
std::vector<std::string> DescriptorLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("OWNER:", 0) == 0 || line.rfind("GROUP:", 0) == 0 || line.rfind("ACL:", 0) == 0)
            lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The two hosts, each share administered by the account the run connects with.
std::unique_ptr<SambaPair> StartAdministeredPair() {
    SambaPairOptions options;
    options.sourceShares = {{"data", "", "admin users = nasuser"}};
    options.destShares = {{"backup", "", "admin users = fsuser"}};
    return SambaPair::Start(options);
}

TEST(CliCopyAclTest, ACopyAclRunBetweenTheHostsEndsDoneAndTheNextRunFindsNothing) {
    std::unique_ptr<SambaPair> pair = StartAdministeredPair();
    ASSERT_NE(pair, nullptr) << "the servers did not start";
    ASSERT_TRUE(WriteTree(pair->Source().SharePath("data"), SampleTree(), SampleEmptyFolders()));
    const std::string scratch = pair->NewTempDir("cli");
    std::vector<std::string> args{"--source-host", "127.0.0.2", "--share", "data", "--source-auth",
                                        WriteAuthFile(scratch, "source.auth", "nasuser", "naspass"),
                                        "--dest-host", "127.0.0.3", "--dest-share", "backup", "--dest-auth",
                                        WriteAuthFile(scratch, "dest.auth", "fsuser", "fspass"), "--copy-acl",
                                        "--record-copied-files", "--log-folder", pair->NewTempDir("logs"), "--yes"};
    CliResult first = RunCli(args);
    ASSERT_EQ(first.exitCode, 0) << first.err << ReadText(first.out.substr(0, first.out.find('\n')));
    EXPECT_EQ(ReadText(pair->Dest().SharePath("backup") + "/data/readme.txt"), "hello\r\n");
    // Both hosts know root (uid 0) and the built-in accounts the source's
    // descriptors hold, so the copy holds the same descriptor.
    CommandResult source = pair->Source().RunSmbCacls(pair->Source().Users().front(), "data", "readme.txt");
    CommandResult copy = pair->Dest().RunSmbCacls(pair->Dest().Users().front(), "backup", "data\\readme.txt");
    ASSERT_EQ(source.exitCode, 0) << source.output;
    ASSERT_EQ(copy.exitCode, 0) << copy.output;
    EXPECT_FALSE(DescriptorLines(copy.output).empty());
    EXPECT_EQ(DescriptorLines(copy.output), DescriptorLines(source.output));

    // A second run with nothing changed copies nothing and finds no difference
    // (its own log folder: runs in one minute share their log files).
    args[args.size() - 2] = pair->NewTempDir("logs");
    CliResult second = RunCli(args);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const std::string secondLog = ReadText(second.out.substr(0, second.out.find("_summary.log")) + ".log");
    EXPECT_EQ(secondLog.find(LoadString(IDS_ITEM_DONE) + " : \\\\127.0.0.2\\data\\readme.txt"), std::string::npos)
        << secondLog;
    EXPECT_NE(secondLog.find(LoadString(IDS_ITEM_SKIPPED) + " : \\\\127.0.0.2\\data\\readme.txt"), std::string::npos)
        << secondLog;
}

// An account that may not give files other owners would fail every file's ACL: the run
// says so and copies nothing, unless told to go on.
TEST(CliCopyAclTest, AnAccountThatMayNotSetOwnersIsRefusedWithoutYes) {
    std::unique_ptr<SambaPair> pair = SambaPair::Start();
    ASSERT_NE(pair, nullptr) << "the servers did not start";
    ASSERT_TRUE(WriteTree(pair->Source().SharePath("data"), {{"a.txt", "a", 1700000000000000000LL}}));
    const std::string scratch = pair->NewTempDir("cli");
    std::vector<std::string> args{"--source-host", "127.0.0.2", "--share", "data", "--source-auth",
                                  WriteAuthFile(scratch, "source.auth", "nasuser", "naspass"),
                                  "--dest-host", "127.0.0.3", "--dest-share", "backup", "--dest-auth",
                                  WriteAuthFile(scratch, "dest.auth", "fsuser", "fspass"), "--copy-acl",
                                  "--log-folder", pair->NewTempDir("logs")};
    CliResult refused = RunCli(args);
    EXPECT_EQ(refused.exitCode, 3) << refused.err;
    EXPECT_NE(refused.err.find(FormatString(IDS_ASK_OWNER_REFUSED, "fsuser")), std::string::npos) << refused.err;
    EXPECT_TRUE(fs::is_empty(pair->Dest().SharePath("backup")));  // the check's probe is gone too

    args.push_back("--yes");
    CliResult goneOn = RunCli(args);
    EXPECT_EQ(goneOn.exitCode, 1) << goneOn.err;  // data copied, owners refused
    EXPECT_EQ(ReadText(pair->Dest().SharePath("backup") + "/data/a.txt"), "a");
}

// Descriptors go through libsmbclient's LSA pipes in every worker, which a freshly started
// Samba serves from helpers it starts on demand (at most 5), while the workers' times go
// over their shares' own connections: many workers copying descriptors at once end done,
// none waiting for a pipe's time-out (some 30 s, said on stderr).
TEST(CliCopyAclTest, ManyWorkersCopyingDescriptorsToAFreshlyStartedServerWaitForNoPipe) {
    std::unique_ptr<SambaPair> pair = StartAdministeredPair();
    ASSERT_NE(pair, nullptr) << "the servers did not start";
    std::vector<SampleFile> files;
    for (int i = 0; i < 16; ++i) files.push_back({"f" + std::to_string(i) + ".txt", "data " + std::to_string(i), 1700000000000000000LL});
    ASSERT_TRUE(WriteTree(pair->Source().SharePath("data"), files));
    const std::string scratch = pair->NewTempDir("cli");
    CliResult r = RunCli({"--source-host", "127.0.0.2", "--share", "data", "--source-auth",
                          WriteAuthFile(scratch, "source.auth", "nasuser", "naspass"), "--dest-host", "127.0.0.3",
                          "--dest-share", "backup", "--dest-auth", WriteAuthFile(scratch, "dest.auth", "fsuser", "fspass"),
                          "--copy-acl", "--parallel", "12", "--log-folder", pair->NewTempDir("logs"), "--yes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadText(pair->Dest().SharePath("backup") + "/data/f15.txt"), "data 15");
    EXPECT_EQ(r.err.find("NT_STATUS_IO_TIMEOUT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("rpc_pipe_bind"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace velunor::test
