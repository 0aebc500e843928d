// The command line the desktop puts on the clipboard: every argument comes back
// unchanged through a real POSIX shell, and velunor-cli accepts the job it states.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/cli_command_line.h"
#include "cli/cli_options.h"

using namespace velunor;

namespace {

// The words `line` is split into by sh, each as printf receives it.
std::vector<std::string> SplitByShell(const std::string& line) {
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("velunor_split_" + std::to_string(getpid()) + ".sh");
    {
        std::ofstream out(script);
        out << "printf '%s\\0' " << line << "\n";
    }
    std::vector<std::string> words;
    if (FILE* shell = popen(("sh " + script.string()).c_str(), "r")) {
        std::string word;
        for (int c; (c = std::fgetc(shell)) != EOF;) {
            if (c == '\0') {
                words.push_back(word);
                word.clear();
            } else {
                word += static_cast<char>(c);
            }
        }
        pclose(shell);
    }
    std::filesystem::remove(script);
    return words;
}

TEST(ShellQuoted, QuotesWhatAShellWouldRead) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"NAS01", "NAS01"},
        {"/srv/backup-2026_12.d", "/srv/backup-2026_12.d"},
        {"fe80::1", "fe80::1"},
        {"", "''"},
        {"Tarvo Manual", "'Tarvo Manual'"},
        {"経理部", "'経理部'"},
        {"Bob's files", "'Bob'\\''s files'"},
        {"$HOME", "'$HOME'"},
        {"a`id`b", "'a`id`b'"},
        {"~admin", "'~admin'"},
        {"#1", "'#1'"},
        {"x;rm -rf /", "'x;rm -rf /'"},
        {"a\"b", "'a\"b'"},
        {"a\\b", "'a\\b'"},
        {"two\nlines", "'two\nlines'"},
        {"*", "'*'"},
        {"100%", "'100%'"},
        {"a=b", "'a=b'"},
    };
    for (const auto& c : cases) EXPECT_EQ(ShellQuoted(c.argument), c.quoted) << c.argument;
}

// The source shares as the dialog describes them: with the account, which the command leaves out.
void SetShares(JobDescription& job, const std::vector<std::string>& names) {
    job.sources.clear();
    for (const std::string& name : names) job.sources.push_back(MakeShare(job.sourceHost, name, "admin", "s3cret"));
}

std::vector<std::string> ShareNames(const JobDescription& job) {
    std::vector<std::string> names;
    for (const CShare& share : job.sources) names.push_back(share.shareName);
    return names;
}

JobDescription LocalJob() {
    JobDescription job;
    job.sourceHost = "NAS01";
    SetShares(job, {"Projects"});
    job.destDir = "/srv/migration";
    job.logFolder = "/var/log/velunor";
    return job;
}

JobDescription RemoteJob() {
    JobDescription job = LocalJob();
    job.destDir.clear();
    job.destHost = "FS02";
    job.destShare = "backup";
    job.destUser = "fsadmin";
    job.destPassword = "dest-pass";
    return job;
}

TEST(CliCommandLine, NamesTheJobAsEntered) {
    struct Case {
        const char* what;
        JobDescription job;
        std::vector<std::string> arguments;  // after --source-auth's placeholder
    };
    std::vector<Case> cases;
    cases.push_back({"local", LocalJob(), {"--dest-dir", "/srv/migration"}});
    {
        JobDescription job = RemoteJob();
        job.perShareFolder = false;
        cases.push_back({"one share into the share itself", job,
                         {"--dest-host", "FS02", "--dest-share", "backup", "--dest-auth", "/path/to/dest.auth",
                          "--no-share-folder"}});
        SetShares(job, {"Projects", "Photos"});
        cases.push_back({"two shares always get their folders", job,
                         {"--dest-host", "FS02", "--dest-share", "backup", "--dest-auth", "/path/to/dest.auth"}});
    }
    {
        JobDescription job = LocalJob();
        job.perShareFolder = false;  // a local destination always has the folders
        job.sourceSmb1 = true;
        job.copyAcl = true;
        job.recordCopiedFiles = true;
        job.repeat.repeat = true;
        cases.push_back({"options", job,
                         {"--source-smb1", "--dest-dir", "/srv/migration", "--copy-acl", "--record-copied-files",
                          "--repeat"}});
        job.preview = true;  // a preview never repeats
        cases.push_back({"preview", job,
                         {"--source-smb1", "--dest-dir", "/srv/migration", "--copy-acl", "--record-copied-files",
                          "--dry-run"}});
        job.preview = false;
        job.forceFullCopy = true;  // nor does a forced full copy
        cases.push_back({"forced full copy", job,
                         {"--source-smb1", "--dest-dir", "/srv/migration", "--force-full-copy", "--copy-acl",
                          "--record-copied-files"}});
    }
    {
        // A rate is named in megabytes where they name it exactly, else in bytes.
        JobDescription job = LocalJob();
        job.bandwidthLimit = 20u << 20;
        cases.push_back({"whole megabytes", job, {"--dest-dir", "/srv/migration", "--bwlimit", "20M"}});
        job.bandwidthLimit = 1572864;
        cases.push_back({"a megabyte and a half", job, {"--dest-dir", "/srv/migration", "--bwlimit", "1.5M"}});
        job.bandwidthLimit = 1000;
        cases.push_back({"bytes", job, {"--dest-dir", "/srv/migration", "--bwlimit", "1000"}});
    }
    for (const Case& c : cases) {
        std::vector<std::string> expected{"velunor-cli", "--source-host", "NAS01"};
        for (const std::string& share : ShareNames(c.job)) expected.insert(expected.end(), {"--share", share});
        expected.insert(expected.end(), {"--source-auth", "/path/to/source.auth"});
        expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
        expected.insert(expected.end(), {"--log-folder", "/var/log/velunor", "--yes"});
        EXPECT_EQ(CliCommandArguments(c.job), expected) << c.what;
    }
}

// Names no shell may change, and options velunor-cli must take back as the dialog held them.
TEST(CliCommandLine, ComesBackThroughAShellAsAJobVelunorCliAccepts) {
    JobDescription job = RemoteJob();
    job.sourceHost = "fe80::1";
    SetShares(job, {"経理部", "Tarvo Manual", "Bob's \"files\"", "$HOME`id`", "a;b&c|d", "*"});
    job.destShare = "移行 先";
    job.logFolder = "/var/log/velunor logs/100%";
    job.copyAcl = true;
    job.repeat.repeat = true;
    job.bandwidthLimit = 1572864;
    const std::string line = CliCommandLine(job);
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(line.find("dest-pass"), std::string::npos) << line;
    const std::vector<std::string> words = SplitByShell(line);
    ASSERT_EQ(words, CliCommandArguments(job)) << line;

    cli::CliOptions options;
    std::string error;
    ASSERT_TRUE(cli::ParseCliOptions(std::vector<std::string>(words.begin() + 1, words.end()), options, error))
        << error;
    const JobDescription& stated = options.job;
    for (const CShare& source : stated.sources) EXPECT_EQ(source.host, job.sourceHost);
    EXPECT_EQ(options.mode, cli::CliMode::Copy);
    EXPECT_EQ(stated.sourceHost, job.sourceHost);
    EXPECT_EQ(ShareNames(stated), ShareNames(job));
    EXPECT_EQ(options.sourceAuthFile, kSourceAuthPlaceholder);
    EXPECT_EQ(stated.destHost, "FS02");
    EXPECT_EQ(stated.destShare, "移行 先");
    EXPECT_EQ(options.destAuthFile, kDestAuthPlaceholder);
    EXPECT_EQ(stated.logFolder, job.logFolder);
    EXPECT_TRUE(stated.copyAcl);
    EXPECT_TRUE(stated.repeat.repeat);
    EXPECT_EQ(stated.bandwidthLimit, 1572864u);
    EXPECT_TRUE(options.assumeYes);
    EXPECT_TRUE(stated.perShareFolder);
    EXPECT_FALSE(stated.forceFullCopy);
    EXPECT_FALSE(stated.scheduledTime.has_value());
}

TEST(CliOptions, VersionIsAModeOfItsOwn) {
    cli::CliOptions options;
    std::string error;
    ASSERT_TRUE(cli::ParseCliOptions({"--source-host", "x", "--version"}, options, error)) << error;
    EXPECT_EQ(options.mode, cli::CliMode::Version);
}

}  // namespace
