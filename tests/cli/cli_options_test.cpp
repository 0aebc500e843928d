// The job velunor-cli's arguments state: the parser fills the one job description
// itself, and leaves the accounts and the default log folder to the auth files.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/cli_options.h"

using namespace velunor;

namespace {

const std::vector<std::string> kLocal = {"--source-host", "NAS01", "--share", "Projects", "--source-auth",
                                         "/a/source.auth", "--dest-dir", "/srv/migration"};
const std::vector<std::string> kRemote = {"--source-host", "NAS01", "--share", "Projects", "--source-auth",
                                          "/a/source.auth", "--dest-host", "FS02", "--dest-share", "backup",
                                          "--dest-auth", "/a/dest.auth"};

std::vector<std::string> With(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

TEST(CliOptions, TheArgumentsFillTheJobDescription) {
    long long scheduled = 0;
    ASSERT_TRUE(cli::ParseScheduleTime("2031/05/06 07:08", scheduled));
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void(const cli::CliOptions&)> check;
    };
    const Case cases[] = {
        {"a local folder, nothing else asked", kLocal,
         [](const cli::CliOptions& o) {
             const JobDescription& job = o.job;
             EXPECT_EQ(job.sourceHost, "NAS01");
             ASSERT_EQ(job.sources.size(), 1u);
             EXPECT_EQ(job.sources[0].host, "NAS01");
             EXPECT_EQ(job.sources[0].shareName, "Projects");
             EXPECT_EQ(job.sources[0].GetRemoteName(), "\\\\NAS01\\Projects");
             EXPECT_EQ(job.sources[0].userName, "");  // the auth file's, later
             EXPECT_FALSE(job.RemoteDestination());
             EXPECT_EQ(job.destDir, "/srv/migration");
             EXPECT_TRUE(job.perShareFolder);
             EXPECT_EQ(job.logFolder, "");  // the temporary folder, later
             EXPECT_FALSE(job.preview || job.mirror || job.repeat.repeat || job.forceFullCopy);
             EXPECT_FALSE(job.maxDelete.has_value());
             EXPECT_FALSE(job.scheduledTime.has_value());
             EXPECT_EQ(job.parallelCopies, kDefaultParallelCopies);
             EXPECT_EQ(job.repeat.maxPasses, kDefaultMaxPasses);
             EXPECT_EQ(o.sourceAuthFile, "/a/source.auth");
         }},
        {"one share into the destination share itself", With(kRemote, {"--no-share-folder"}),
         [](const cli::CliOptions& o) {
             EXPECT_EQ(o.job.destHost, "FS02");
             EXPECT_EQ(o.job.destShare, "backup");
             EXPECT_EQ(o.job.destUser, "");
             EXPECT_EQ(o.destAuthFile, "/a/dest.auth");
             EXPECT_FALSE(o.job.perShareFolder);
         }},
        {"two shares keep their folders", With(kRemote, {"--share", "Photos", "--no-share-folder"}),
         [](const cli::CliOptions& o) {
             ASSERT_EQ(o.job.sources.size(), 2u);
             EXPECT_EQ(o.job.sources[1].shareName, "Photos");
             EXPECT_TRUE(o.job.perShareFolder);
         }},
        {"a local folder keeps them too", With(kLocal, {"--no-share-folder"}),
         [](const cli::CliOptions& o) { EXPECT_TRUE(o.job.perShareFolder); }},
        {"a dry run is a preview", With(kLocal, {"--dry-run", "--log-folder", "/var/log/v"}),
         [](const cli::CliOptions& o) {
             EXPECT_TRUE(o.job.preview);
             EXPECT_EQ(o.job.logFolder, "/var/log/v");
         }},
        {"a mirror that may remove nothing", With(kLocal, {"--mirror", "--max-delete", "0", "--exclude", "*.tmp"}),
         [](const cli::CliOptions& o) {
             EXPECT_TRUE(o.job.mirror);
             EXPECT_EQ(o.job.maxDelete, 0);
             EXPECT_EQ(o.job.excludePatterns, std::vector<std::string>{"*.tmp"});
         }},
        {"repeating passes, limited",
         With(kLocal, {"--repeat", "--max-passes", "3", "--parallel", "1", "--reconnect-minutes", "0"}),
         [](const cli::CliOptions& o) {
             EXPECT_TRUE(o.job.repeat.repeat);
             EXPECT_EQ(o.job.repeat.maxPasses, 3);
             EXPECT_EQ(o.job.parallelCopies, 1);
             EXPECT_EQ(o.job.reconnectMinutes, 0u);
         }},
        {"a scheduled start", With(kLocal, {"--schedule", "2031/05/06 07:08", "--bwlimit", "500K"}),
         [scheduled](const cli::CliOptions& o) {
             EXPECT_EQ(o.job.scheduledTime, scheduled);
             EXPECT_EQ(o.job.bandwidthLimit, 500u * 1024);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cli::CliOptions options;
        std::string error;
        ASSERT_TRUE(cli::ParseCliOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.mode, cli::CliMode::Copy);
        c.check(options);
    }
}

}  // namespace
