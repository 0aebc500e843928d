// velunor-cli driven as a user runs it: refusals before copying, exit codes,
// what goes to stdout and stderr, repetition, schedules and Ctrl-C.
#include <gtest/gtest.h>

#include <ostream>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "cli/cli_job_fixture.h"
#include "cli/cli_options.h"
#include "cli/cli_process.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"
#include "cli/progress_display.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

TEST_F(CliCopyTest, CopiesToALocalFolderAndPrintsOnlyTheSummaryLogPath) {
    CliResult r = RunCli(LocalJob());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string summary = Trim(r.out);
    // The first newline must also be the last character, so stdout holds exactly one line. Empty
    // output gives npos on both sides and would pass here; the prefix check on the next line is
    // what fails it.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line on stdout: " << r.out;
    // Searching backwards from position 0 can match at position 0 alone, so this is a starts-with
    // test that does not scan the rest of the text.
    EXPECT_EQ(summary.rfind(logs_ + "/velunor_", 0), 0u) << summary;
    EXPECT_NE(summary.find("_summary.log"), std::string::npos);
    EXPECT_TRUE(fs::exists(summary));
    EXPECT_EQ(ReadFile(dest_ + "/data/readme.txt"), "hello\r\n");
}

// Samba's own warnings go to stderr: on a machine whose only interface is the loopback
// one, libsmbclient says "no network interfaces found", which on stdout ended up in front
// of the summary log's path, where scripts read it. An interface that this machine does
// not have makes it say the same here.
TEST_F(CliCopyTest, SambaWarningsStayOffStdout) {
    // libsmbclient reads the per-user file ~/.smb/smb.conf, so a home folder made for this test
    // can carry the extra setting without touching the configuration the other tests use.
    const std::string home = pair_->NewTempDir("home");
    fs::create_directories(home + "/.smb");
    // The text of the usual client configuration is kept, and the interface line is appended to
    // it, so the run differs from the others by that one setting.
    std::ofstream(home + "/.smb/smb.conf") << ReadFile(ClientConfigPath()) << "interfaces = velunor-none0\n";
    // Starting the program through env changes HOME for this child process alone; the test process
    // keeps its own.
    CliResult r = RunCli(LocalJob(), 120000, {"/usr/bin/env", "HOME=" + home});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line on stdout: " << r.out;
    EXPECT_EQ(r.out.rfind(logs_ + "/velunor_", 0), 0u) << r.out;
    // This proves that the warning was raised at all. Without it the two stdout checks could pass
    // simply because libsmbclient had nothing to say.
    EXPECT_NE(r.err.find("no network interfaces found"), std::string::npos) << r.err;
}

// The last thing velunor-cli says is what the job moved; a second run moves nothing.
TEST_F(CliCopyTest, TheLastLineOnStderrSaysTheFilesAndBytesCopied) {
    // The expected figures are counted on the source server's disk, so they follow the sample tree
    // when it changes. Folders are left out: the summary line counts files.
    uint64_t files = 0, bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(pair_->Source().SharePath("data")))
        if (entry.is_regular_file()) {
            ++files;
            bytes += entry.file_size();
        }
    // Trailing newlines are cut first, then everything up to the last remaining newline. For
    // "a\nb\n\n" the cut leaves "a\nb" and the result is "b". With no newline left, rfind gives
    // npos, adding 1 wraps to 0, and the whole text is returned.
    auto lastLine = [](const std::string& err) {
        const std::string text = err.substr(0, err.find_last_not_of('\n') + 1);
        return text.substr(text.rfind('\n') + 1);
    };
    CliResult first = RunCli(LocalJob());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(lastLine(first.err),
              "velunor-cli: copied " + std::to_string(files) + " files, " + cli::FormatBytes(bytes))
        << first.err;
    // The first run has filled the destination, and a destination that is not empty is refused
    // with exit code 3 unless --yes is given.
    CliResult second = RunCli(LocalJob({"--yes"}));
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(lastLine(second.err), "velunor-cli: copied 0 files, 0 B") << second.err;
}

// The progress line, drawn only on a terminal: what it says before and after the
// sources are counted.
TEST(CliProgressLineTest, SaysCountingUntilTheTotalsAreKnownThenHowFarAndHowLong) {
    // Without a reading the line ends after the rate and says nothing about totals. The byte
    // arguments come out in binary units: 2048 is 2.0 KiB and 1024 is 1.0 KiB/s.
    EXPECT_EQ(cli::ProgressLine("\\\\nas\\data", 3, 2048, 1024, nullptr), "\\\\nas\\data  3 files  2.0 KiB  1.0 KiB/s");
    // The leading false says that the totals are not known yet, so the two zeros after it must not
    // be shown as totals or used for a percentage.
    ProgressReading reading{false, 0, 0, 3, 2048, 10};
    EXPECT_EQ(cli::ProgressLine("s", 3, 2048, 1024, &reading), "s  3 files  2.0 KiB  1.0 KiB/s  total: counting");
    // Half of the 10 MiB took 65 seconds, so the other half is expected to take 65 more, shown as
    // 1:05. The rate argument of 1 MiB/s would give 5 seconds for the remaining 5 MiB, so this
    // also pins that the estimate rests on the elapsed time, not on that rate.
    reading = {true, 10, 10 * 1024 * 1024, 5, 5 * 1024 * 1024, 65};
    EXPECT_EQ(cli::ProgressLine("s", 5, 5 << 20, 1 << 20, &reading),
              "s  5 files  5.0 MiB  1.0 MiB/s  50% of 10 files, 10.0 MiB  1:05 left");
    // The same half-done figures after one second are too early for an estimate: the percentage
    // stays, but the time left is replaced by a word.
    reading.elapsedSeconds = 1;
    EXPECT_EQ(cli::ProgressLine("s", 5, 5 << 20, 1 << 20, &reading),
              "s  5 files  5.0 MiB  1.0 MiB/s  50% of 10 files, 10.0 MiB  time left: estimating");
}

TEST_F(CliCopyTest, CopiesToTheOtherServer) {
    CliResult r = RunCli(RemoteJob(destAuth_));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The result is read from the second server's share folder on disk, so the check does not
    // depend on another SMB client.
    EXPECT_EQ(ReadFile(pair_->Dest().SharePath("backup") + "/data/readme.txt"), "hello\r\n");
}

// A destination server started moments ago has no helper for the LSA pipes that
// libsmbclient opens before it writes times and attributes; with more copy workers
// asking at once than Samba starts helpers for (5), the others' pipes timed out after
// some 30 s, which libsmbclient says on stderr. Each test process has fresh servers.
TEST_F(CliCopyTest, ManyWorkersOnAFreshlyStartedServerWaitForNoPipe) {
    std::vector<SampleFile> files;
    // Sixteen files are more than the twelve workers asked for below, so there is enough work to
    // keep all of them busy at once. Each file has its own content, so a mix-up between workers
    // would show.
    for (int i = 0; i < 16; ++i) files.push_back({"f" + std::to_string(i) + ".txt", "data " + std::to_string(i), 1700000000000000000LL});
    ASSERT_TRUE(ReplaceSourceTree(files));
    CliResult r = RunCli(RemoteJob(destAuth_, {"--parallel", "12"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(pair_->Dest().SharePath("backup") + "/data/f15.txt"), "data 15");
    // The timeouts are looked for by libsmbclient's own words rather than by timing the run, which
    // would depend on how loaded the machine is.
    EXPECT_EQ(r.err.find("NT_STATUS_IO_TIMEOUT"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("rpc_pipe_bind"), std::string::npos) << r.err;
}

TEST_F(CliCopyTest, NoShareFolderAppliesOnlyToOneShareToARemoteShare) {
    CliResult r = RunCli(RemoteJob(destAuth_, {"--no-share-folder"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(pair_->Dest().SharePath("backup") + "/readme.txt"));
    // The same option on a local destination must change nothing: the file still lands below a
    // folder named after the share. The first run wrote to the other server, so this folder is
    // still empty and needs no --yes.
    CliResult local = RunCli(LocalJob({"--no-share-folder"}));
    ASSERT_EQ(local.exitCode, 0) << local.err;
    EXPECT_TRUE(fs::exists(dest_ + "/data/readme.txt"));
}

// One command line that must be refused, with the exit code and a piece of the text expected on
// stderr.
struct RefusalCase {
    const char* label;
    // A function rather than a ready list, because the cases are built when the tests are
    // registered, before any fixture exists. It is called inside the running test, where the
    // folders and auth files are known, and it may also plant files that the case needs.
    std::function<std::vector<std::string>(CliCopyTest&)> args;
    int exitCode;
    std::string expectedOnStderr;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class CliRefusalTest : public CliCopyTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CliRefusalTest, RefusesBeforeCopyingWithItsText) {
    // Calling args comes first and completes before the program starts, so files that a case
    // plants are in place when it looks for them.
    CliResult r = RunCli(GetParam().args(*this));
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
    EXPECT_NE(r.err.find(GetParam().expectedOnStderr), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // The share's folder is checked rather than an empty destination, because the
    // DestinationNotEmpty case puts a file of its own there.
    EXPECT_FALSE(fs::exists(dest_ + "/data"));
    EXPECT_TRUE(fs::is_empty(logs_));
}

// Gives the local job with another destination folder. The job must contain dest_ as an argument
// of its own, because the result of find is written through without a check.
std::vector<std::string> DestDir(CliCopyTest& t, const std::string& folder) {
    auto a = t.LocalJob();
    *std::find(a.begin(), a.end(), t.dest_) = folder;
    return a;
}

std::vector<std::string> DestHost(CliCopyTest& t, const std::string& host) {
    auto a = t.RemoteJob(t.destAuth_);
    *std::find(a.begin(), a.end(), "127.0.0.3") = host;
    return a;
}

// Exit code 64 stands for a command line or auth file that cannot be used, 3 for a job that is
// well formed but refused once hosts, shares or folders are looked at. Number cases sit just
// outside their range: 1441 minutes is one more than a day, and 18446744073709551617 is 2^64 + 1,
// which would wrap to a harmless-looking 1 if the parser did not notice the overflow.
std::vector<RefusalCase> RefusalCases() {
    return {
        {"SameHost",
         [](CliCopyTest& t) {
             auto a = t.RemoteJob(t.destAuth_);
             *std::find(a.begin(), a.end(), "127.0.0.3") = "127.0.0.2";
             return a;
         },
         3, LoadString(IDS_ERR_SAME_HOST)},
        {"LogFolderIsAFile",
         [](CliCopyTest& t) {
             std::ofstream(t.scratch_ + "/not-a-folder") << "x";
             auto a = t.LocalJob();
             // The job already names logs_ as its log folder. This second one comes later on the
             // command line, and the case passes only if it is the one that counts.
             a.push_back("--log-folder");
             a.push_back(t.scratch_ + "/not-a-folder");
             return a;
         },
         3, LoadString(IDS_ERR_LOG_NOT_WRITABLE)},
        {"SourceRefusesItsCredentials",
         [](CliCopyTest& t) {
             auto a = t.LocalJob();
             // The positions used in these cases follow the order in which the fixture builds a
             // job: 1 is the source host, 3 the share, 5 the source's auth file, and 6 and 7 the
             // destination option with its value. A change of that order has to be carried through
             // here.
             a[5] = WriteAuthFile(t.scratch_, "bad.auth", "nasuser", "wrong");
             return a;
         },
         3, "\\\\127.0.0.2\\data"},
        {"UnknownSourceShare",
         [](CliCopyTest& t) {
             auto a = t.LocalJob();
             a[3] = "nosuchshare";
             return a;
         },
         3, "\\\\127.0.0.2\\nosuchshare"},
        {"DestinationRefuses",
         [](CliCopyTest& t) { return t.RemoteJob(WriteAuthFile(t.scratch_, "bad.auth", "fsuser", "wrong")); },
         3, "\\\\127.0.0.3\\backup"},
        {"DestinationNotEmpty",
         [](CliCopyTest& t) {
             // The file is written before the program starts, and the job carries no --yes, so the
             // run has to stop instead of copying into the folder.
             std::ofstream(t.dest_ + "/already-here.txt") << "x";
             return t.LocalJob();
         },
         3, LoadString(IDS_DEST_NOT_EMPTY)},
        {"MissingAuthFile",
         [](CliCopyTest& t) {
             auto a = t.LocalJob();
             a[5] = t.scratch_ + "/missing.auth";
             return a;
         },
         64, "missing.auth"},
        {"AuthFileWithoutUser",
         [](CliCopyTest& t) {
             // The file can be read and has a password, so what is refused is the missing user and
             // not a missing file.
             std::ofstream(t.scratch_ + "/nouser.auth") << "password = naspass\n";
             auto a = t.LocalJob();
             a[5] = t.scratch_ + "/nouser.auth";
             return a;
         },
         64, "no user"},
        {"NoDestination",
         [](CliCopyTest& t) {
             auto a = t.LocalJob();
             // Removes the elements at 6 and 7, the destination option together with its value.
             // Removing one of them would leave a stray argument and test something else.
             a.erase(a.begin() + 6, a.begin() + 8);
             return a;
         },
         64, "usage:"},
        {"UnknownArgument", [](CliCopyTest& t) { return t.LocalJob({"--frobnicate"}); }, 64, "usage:"},
        {"BadSchedule", [](CliCopyTest& t) { return t.LocalJob({"--schedule", "2024/02/31 10:00"}); }, 64,
         "--schedule"},
        {"MaxPassesWithoutRepeat", [](CliCopyTest& t) { return t.LocalJob({"--max-passes", "3"}); }, 64,
         "--max-passes needs --repeat"},
        {"MaxPassesZero", [](CliCopyTest& t) { return t.LocalJob({"--repeat", "--max-passes", "0"}); }, 64,
         "--max-passes takes"},
        {"MaxPassesNotANumber", [](CliCopyTest& t) { return t.LocalJob({"--repeat", "--max-passes=3x"}); }, 64,
         "--max-passes takes"},
        {"MaxPassesNegative", [](CliCopyTest& t) { return t.LocalJob({"--repeat", "--max-passes", "-2"}); }, 64,
         "--max-passes takes"},
        {"VerifyWithACopyOption", [](CliCopyTest& t) { return t.LocalJob({"--verify-content", "--repeat"}); }, 64,
         "--verify cannot be combined"},
        {"DryRunWithRepeat", [](CliCopyTest& t) { return t.LocalJob({"--dry-run", "--repeat"}); }, 64,
         "--dry-run cannot be combined with --repeat"},
        {"DryRunWithVerify", [](CliCopyTest& t) { return t.LocalJob({"--verify", "--dry-run"}); }, 64,
         "--dry-run cannot be combined with --verify"},
        {"DryRunWithVerifyContent", [](CliCopyTest& t) { return t.LocalJob({"--dry-run", "--verify-content"}); }, 64,
         "--dry-run cannot be combined with --verify"},
        {"ParallelZero", [](CliCopyTest& t) { return t.LocalJob({"--parallel", "0"}); }, 64, "--parallel takes"},
        {"ParallelAboveTheLimit", [](CliCopyTest& t) { return t.LocalJob({"--parallel=65"}); }, 64,
         "--parallel takes"},
        {"ParallelNotANumber", [](CliCopyTest& t) { return t.LocalJob({"--parallel", "4x"}); }, 64,
         "--parallel takes"},
        {"BwlimitZero", [](CliCopyTest& t) { return t.LocalJob({"--bwlimit", "0"}); }, 64, "--bwlimit takes"},
        {"BwlimitNegative", [](CliCopyTest& t) { return t.LocalJob({"--bwlimit", "-20M"}); }, 64,
         "--bwlimit takes"},
        {"BwlimitNotARate", [](CliCopyTest& t) { return t.LocalJob({"--bwlimit=fast"}); }, 64, "--bwlimit takes"},
        {"BwlimitOverflow", [](CliCopyTest& t) { return t.LocalJob({"--bwlimit", "18446744073709551617G"}); }, 64,
         "--bwlimit takes"},
        {"BwlimitWithVerify", [](CliCopyTest& t) { return t.LocalJob({"--verify", "--bwlimit", "20M"}); }, 64,
         "--verify cannot be combined"},
        {"SourceHostThatNamesAUser",
         [](CliCopyTest& t) {
             auto a = t.LocalJob();
             // The part after the @ is the right source address, so the refusal is about the form
             // of the value and not about a host that cannot be found.
             a[1] = "nasuser@127.0.0.2";
             return a;
         },
         64, "--source-host takes"},
        {"DestHostWithAPort",
         [](CliCopyTest& t) {
             auto a = t.RemoteJob(t.destAuth_);
             a[7] = "127.0.0.3:445";
             return a;
         },
         64, "--dest-host takes"},
        {"ReconnectMinutesAboveADay", [](CliCopyTest& t) { return t.LocalJob({"--reconnect-minutes", "1441"}); },
         64, "--reconnect-minutes takes"},
        {"ReconnectMinutesNotANumber", [](CliCopyTest& t) { return t.LocalJob({"--reconnect-minutes=5m"}); }, 64,
         "--reconnect-minutes takes"},
        {"ReconnectMinutesNegative", [](CliCopyTest& t) { return t.LocalJob({"--reconnect-minutes", "-1"}); }, 64,
         "--reconnect-minutes takes"},
        {"DestDirMissing", [](CliCopyTest& t) { return DestDir(t, t.scratch_ + "/nowhere"); }, 3,
         "does not exist"},
        {"DestDirMissingWithYes",
         [](CliCopyTest& t) {
             // The answer --yes gives is for a folder that is not empty; it must not make a
             // missing folder be created or accepted.
             auto a = DestDir(t, t.scratch_ + "/nowhere");
             a.push_back("--yes");
             return a;
         },
         3, "does not exist"},
        {"DestDirBelowAFile",
         [](CliCopyTest& t) {
             // The parent is a plain file, so the system reports "not a directory" rather than "no
             // such file" for the path below it. Both have to end in the same text for the user.
             std::ofstream(t.scratch_ + "/plain") << "x";
             return DestDir(t, t.scratch_ + "/plain/sub");
         },
         3, "does not exist"},
        {"DestDirIsAFile",
         [](CliCopyTest& t) {
             // This path does exist, so it gets a text of its own, and --yes does not lift the
             // refusal.
             std::ofstream(t.scratch_ + "/plain") << "x";
             auto a = DestDir(t, t.scratch_ + "/plain");
             a.push_back("--yes");
             return a;
         },
         3, "is not a folder"},
        // Other spellings of the source's address 127.0.0.2, as the resolver reads them.
        {"SameHostAsDecimal", [](CliCopyTest& t) { return DestHost(t, "2130706434"); }, 3,
         LoadString(IDS_ERR_SAME_HOST)},
        {"SameHostAsHex", [](CliCopyTest& t) { return DestHost(t, "0x7f000002"); }, 3,
         LoadString(IDS_ERR_SAME_HOST)},
        {"SameHostShortForm", [](CliCopyTest& t) { return DestHost(t, "127.2"); }, 3,
         LoadString(IDS_ERR_SAME_HOST)},
        {"SameHostOctalPart", [](CliCopyTest& t) { return DestHost(t, "127.0.0.02"); }, 3,
         LoadString(IDS_ERR_SAME_HOST)},
        {"SameHostMappedIpv6", [](CliCopyTest& t) { return DestHost(t, "::ffff:127.0.0.2"); }, 3,
         LoadString(IDS_ERR_SAME_HOST)},
    };
}

// The labels become part of the test names, so they must be unique and made of letters, digits and
// underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, CliRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The counterpart of the DestinationNotEmpty refusal: the same planted file, but with --yes the
// copy goes ahead.
TEST_F(CliCopyTest, ANonEmptyDestinationIsCopiedIntoWithYes) {
    std::ofstream(dest_ + "/already-here.txt") << "x";
    CliResult r = RunCli(LocalJob({"--yes"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(dest_ + "/data/readme.txt"));
}

TEST_F(CliCopyTest, RepeatRunsASecondPassAndStopsWhenItFindsNothing) {
    CliResult r = RunCli(LocalJob({"--repeat", "--record-copied-files"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Both passes start in the same minute or the next: count the runs in every result log.
    size_t runs = 0;
    std::string logs;
    for (const auto& e : fs::directory_iterator(logs_)) {
        const std::string name = e.path().filename();
        // Summaries are passed over, so that the start lines counted below come from the result
        // logs.
        if (name.find("_summary") != std::string::npos) continue;
        logs += ReadFile(e.path());
    }
    // Counts the start-time label, written out here in the log's language. Moving one byte past
    // each hit is enough to find the next one, and npos ends the loop.
    for (size_t pos = 0; (pos = logs.find("開始時刻", pos)) != std::string::npos; ++pos) ++runs;
    EXPECT_EQ(runs, 2u) << logs;
    // The destination was empty for the first pass, so a skipped readme.txt can only come from the
    // second. It shows that this pass compared the files and did not merely open a log.
    EXPECT_NE(logs.find(LoadString(IDS_ITEM_SKIPPED) + " : \\\\127.0.0.2\\data\\readme.txt"), std::string::npos);
}

// A folder that fails in every pass finds differences in every pass. Once a pass has
// copied nothing and failed on the same items as the pass before, another pass cannot
// change anything: the repetition ends there, before the limit, and says why; a limit
// of one ends it first. The exit code is that of the last pass.
TEST_F(CliCopyTest, RepeatEndsWhenAPassOnlyFailsAgainOrAtItsPassLimit) {
    const std::string closed = pair_->Source().SharePath("data") + "/closed";
    // The folder is made by the test's own user and then closed to everyone else, so the account
    // that the share is read with cannot list it.
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0700);
    struct Case {
        std::vector<std::string> extra;
        // The number of passes expected to have run, which for the first case is less than the
        // limit it sets.
        size_t passes;
        std::string said;
    };
    // With a limit of 3, pass 1 copies the sample files and fails on the closed folder; pass 2
    // copies nothing and fails on the same folder, so it is the last. With a limit of 1 there is
    // no earlier pass to compare with, and the limit is what ends the run. Without a limit the
    // count is again 2.
    const Case cases[] = {{{"--repeat", "--max-passes", "3"}, 2, "failed on the same items as the pass before"},
                          {{"--repeat", "--max-passes=1"}, 1, "(--max-passes 1)"},
                          {{"--repeat"}, 2, "failed on the same items as the pass before"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.back());
        // Both folders are emptied between cases: the logs so that each case counts its own runs,
        // the destination because these jobs have no --yes and would be refused.
        for (const std::string& folder : {logs_, dest_})
            for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
        CliResult r = RunCli(LocalJob(c.extra));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        std::string logs;
        size_t summaries = 0;
        for (const auto& e : fs::directory_iterator(logs_)) {
            if (e.path().filename().string().find("_summary") == std::string::npos) logs += ReadFile(e.path());
            else ++summaries;
        }
        size_t runs = 0;
        for (size_t pos = 0; (pos = logs.find(LoadString(IDS_LABEL_START), pos)) != std::string::npos; ++pos) ++runs;
        EXPECT_EQ(runs, c.passes) << logs;
        // Every pass has files of its own.
        EXPECT_EQ(summaries, c.passes);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    }
}

TEST_F(CliCopyTest, APassWithFailuresExitsWithOne) {
    const std::string closed = pair_->Source().SharePath("data") + "/closed";
    fs::create_directories(closed);
    ::chmod(closed.c_str(), 0700);
    CliResult r = RunCli(LocalJob());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // A pass that ran with failures still prints its summary path. This sets it apart from a
    // refusal, which leaves stdout empty.
    EXPECT_FALSE(r.out.empty());
}

// stderr carries the error list's first lines as they are, then the count and the list's path.
TEST_F(CliCopyTest, FailedItemsAreListedOnStderrWithTheirReasons) {
    struct Case {
        int lockedFiles;
        size_t linesShown;
    };
    // One item more fails than files are locked: 2 for 1 locked file, 26 for 25. The first case
    // shows all its lines, the second is cut at 20.
    for (const Case c : {Case{1, 2}, Case{25, 20}}) {
        SCOPED_TRACE(c.lockedFiles);
        // Called by hand on top of gtest's own call, once per case. The second job has no --yes
        // either, so it too needs a destination that is empty.
        SetUp();
        const std::string data = pair_->Source().SharePath("data");
        for (int i = 0; i < c.lockedFiles; ++i) {
            // Counting from 100 keeps the names equally long, locked100 to locked124, so their
            // alphabetical order is also their numerical one.
            const std::string name = data + "/locked" + std::to_string(100 + i) + ".txt";
            ASSERT_TRUE(WriteTree(data, {{"locked" + std::to_string(100 + i) + ".txt", "x", 1700000000000000000LL}}));
            ::chmod(name.c_str(), 0600);  // owned by root: the share's user may not read it
        }
        CliResult r = RunCli(LocalJob());
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // The error list shares the summary's name up to the ending: x_summary.log becomes
        // x_errors.log.
        const std::string list = Trim(r.out).substr(0, Trim(r.out).size() - std::string("_summary.log").size()) +
                                 "_errors.log";
        // A line has three fields parted by tabs: the path, what was being done (here reading the
        // data) and the reason (access denied).
        EXPECT_NE(r.err.find("\\\\127.0.0.2\\data\\locked100.txt\tデータ (読み取り)\tアクセスが拒否されました\n"), std::string::npos)
            << r.err;
        // Three fields make two tabs a line, so the tabs give the number of lines shown: 20 lines
        // are 40 tabs. Any other tab on stderr would upset the count.
        EXPECT_EQ(static_cast<size_t>(std::count(r.err.begin(), r.err.end(), '\t')), c.linesShown * 2) << r.err;
        EXPECT_NE(r.err.find("velunor-cli: " + std::to_string(c.lockedFiles + 1) +
                             " items failed; every one is listed with its reason in " + list + "\n"),
                  std::string::npos)
            << r.err;
        // Every shown line is the error list's line, byte for byte but for the line end; the
        // list's header (behind its byte-order mark) is not shown.
        const std::string file = ReadFile(list);
        EXPECT_EQ(file.rfind("\xEF\xBB\xBF" + LoadString(IDS_COLUMN_PATH) + "\t", 0), 0u) << file;
        // The list is complete even when stderr is cut short: the header, the locked files and the
        // one further item, so 27 lines for 25 locked files.
        EXPECT_EQ(static_cast<size_t>(std::count(file.begin(), file.end(), '\n')), static_cast<size_t>(c.lockedFiles + 2));
        // The first item starts right behind the header's line end, which is two bytes long.
        const size_t firstItem = file.find("\r\n") + 2;
        // The file ends its lines with CR LF, stderr with LF alone, so the line is cut out without
        // its end and looked for with a bare newline behind it.
        EXPECT_NE(r.err.find(file.substr(firstItem, file.find("\r\n", firstItem) - firstItem) + "\n"), std::string::npos)
            << file;
        EXPECT_EQ(r.err.find(LoadString(IDS_COLUMN_PATH) + "\t"), std::string::npos) << r.err;
    }
}

TEST_F(CliCopyTest, APastScheduleStartsAtOnce) {
    // A start time that has passed must not be taken as an error or waited for; the limit given to
    // RunCli keeps a wrong wait from hanging the test.
    CliResult r = RunCli(LocalJob({"--schedule", "2001/01/01 00:00"}), 30000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(CliCopyTest, CtrlCDuringAScheduledWaitCopiesNothing) {
    CliProcess cli(LocalJob({"--schedule", "2099/01/01 00:00"}));
    // A Ctrl-C before the program has its handler would end it by the signal alone.
    ASSERT_TRUE(cli.WaitUntilCatching(SIGINT));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // most likely in the wait by now
    cli.Signal(SIGINT);
    CliResult r = cli.Wait(10000);
    // Exit code 2 stands for a run that was stopped by the user. No pass had begun, so there are
    // no logs either.
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(fs::is_empty(dest_));
    EXPECT_TRUE(fs::is_empty(logs_));
}

TEST_F(CliCopyTest, CtrlCStopsTheRunAndTheLogSaysStopped) {
    // Large enough that the copy is still running when the signal arrives.
    const std::string big = pair_->Source().SharePath("big") + "/large.bin";
    {
        // 512 chunks of 1 MiB make a file of 512 MiB. The inner block closes the stream before the
        // program starts, so the whole file is on disk by then.
        std::ofstream out(big, std::ios::binary);
        std::string chunk(1 << 20, 'v');
        for (int i = 0; i < 512; ++i) out << chunk;
    }
    ::chmod(big.c_str(), 0666);
    auto args = LocalJob();
    args[3] = "big";
    CliProcess cli(args);
    // Wait until the copy has started: the destination share folder appears.
    ASSERT_TRUE(cli.WaitUntilCatching(SIGINT));
    // Polls for at most 600 * 50 ms, that is 30 seconds. The loop also ends when the time is up,
    // so the check after it has to tell which of the two happened.
    for (int i = 0; i < 600 && !fs::exists(dest_ + "/big"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(dest_ + "/big")) << "the copy never started";
    cli.Signal(SIGINT);
    CliResult r = cli.Wait(60000);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    // A stopped run still prints the path of its summary, unlike a Ctrl-C during the scheduled
    // wait, and the log names the result as cancelled.
    const std::string summary = ReadFile(Trim(r.out));
    EXPECT_NE(summary.find(LoadString(IDS_LABEL_RESULT)), std::string::npos) << summary;
    EXPECT_NE(summary.find(LoadString(IDS_RUN_CANCELLED)), std::string::npos) << summary;
    // The file was cut off in the middle, so nothing may be left under its final name that could
    // pass for a complete copy.
    EXPECT_FALSE(fs::exists(dest_ + "/big/large.bin"));
}

class CliSmb1Test : public CliCopyTest {
public:
    // Hides the base fixture's function of the same name, so this suite gets a pair of servers
    // that speak only SMB1. It runs once, before the first test of the suite.
    static void SetUpTestSuite() { StartPair(true); }
};

TEST_F(CliSmb1Test, WithoutTheOptionAnSmb1OnlySourceIsRefusedWithTheTextThatNamesIt) {
    // Built inside the test because the arguments use members of the fixture. A refused copy exits
    // with 3, a failed share listing with 1.
    const struct {
        const char* label;
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {"copy", LocalJob(), 3},
        {"share list", {"--list-shares", "127.0.0.2", "--auth", sourceAuth_}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        CliResult r = RunCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(LoadString(IDS_ERR_SMB1_ONLY)), std::string::npos) << r.err;
        // The host does answer, so the general text about an unreachable host would send the user
        // looking in the wrong place.
        EXPECT_EQ(r.err.find(LoadString(IDS_ERR_HOST_UNREACHABLE)), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(fs::exists(dest_ + "/data"));
    EXPECT_TRUE(fs::is_empty(logs_));
}

TEST_F(CliSmb1Test, WithTheOptionAnSmb1OnlySourceIsListedAndCopied) {
    CliResult listed = RunCli({"--list-shares", "127.0.0.2", "--auth", sourceAuth_, "--source-smb1"});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("data\n"), std::string::npos) << listed.out;

    // With --repeat the source is gone through a second time, so the option has to hold for later
    // passes as well as for the first.
    CliResult r = RunCli(LocalJob({"--source-smb1", "--repeat"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const SampleFile& file : SampleTree())
        EXPECT_EQ(ReadFile(dest_ + "/data/" + file.relativePath), file.content) << file.relativePath;
}

// The option is for the source alone: a destination that speaks only SMB1 is
// refused even while SMB1 is allowed for the source.
TEST_F(CliSmb1Test, TheOptionNeverLetsAnSmb1OnlyDestinationIn) {
    // SMB1 is allowed for the source here, so the run gets past it and the refusal is the
    // destination's, which the text checked below must name.
    CliResult r = RunCli(RemoteJob(destAuth_, {"--source-smb1"}));
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_NE(r.err.find("the destination share \\\\127.0.0.3\\backup"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(pair_->Dest().SharePath("backup")));
}

}  // namespace
}  // namespace velunor::test

namespace velunor::test {
namespace {

struct ListAccountCase {
    const char* label;
    const char* user;
    const char* password;
    int exitCode;
};

// gtest finds this through the type of its argument, so it has to stay in the same namespace as
// ListAccountCase.
void PrintTo(const ListAccountCase& c, std::ostream* os) { *os << c.label; }

class CliListAccountTest : public CliCopyTest, public ::testing::WithParamInterface<ListAccountCase> {};

// The test hosts list their shares to anonymous clients too: an account that is
// given is the one listed with, and its refusal is reported by name.
TEST_P(CliListAccountTest, ListsWithTheAuthFilesAccountOrNamesItsRefusal) {
    const ListAccountCase& c = GetParam();
    // The auth file is written anew from the case's user and password, so the fixture's own source
    // account plays no part in the listing.
    const std::string auth = WriteAuthFile(scratch_, "list.auth", c.user, c.password);
    CliResult r = RunCli({"--list-shares", "127.0.0.2", "--auth", auth});
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    if (c.exitCode == 0) {
        EXPECT_NE(r.out.find("data\n"), std::string::npos) << r.out;
        return;
    }
    EXPECT_EQ(r.out, "");
    // The text is a template with %1 where the account goes. Filling in the user gives the exact
    // sentence expected on stderr, so a refusal that names no account, or another one, fails.
    std::string named = LoadString(IDS_ERR_ACCOUNT_REFUSED);
    named.replace(named.find("%1"), 2, c.user);
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.password), std::string::npos) << r.err;  // never the password
}

// The passwords of the refused cases are unusual words on purpose of the last check: a plain
// "wrong" could turn up in an ordinary message and be mistaken for a leaked password.
INSTANTIATE_TEST_SUITE_P(Accounts, CliListAccountTest,
                         ::testing::Values(ListAccountCase{"Right", "nasuser", "naspass", 0},
                                           ListAccountCase{"WrongPassword", "nasuser", "wrong-secret", 1},
                                           ListAccountCase{"UnknownUser", "nobody", "whatever-secret", 1}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace velunor::test
