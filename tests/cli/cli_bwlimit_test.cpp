// velunor-cli --bwlimit against the test hosts: a limited run, its copies spread
// over eight workers, still copies every file byte for byte and states the limit
// in its summary. How fast it went is bench/run's business, not a test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "cli/cli_job_fixture.h"
#include "res/strings.h"

namespace velunor::test {
namespace {

namespace fs = std::filesystem;

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
}

TEST_F(CliCopyTest, ALimitedRunCopiesEveryFileByteForByteAndStatesItsLimit) {
    const std::string source = pair_->Source().SharePath("data");
    // Larger than many slices of the limit, beside the sample's small files.
    std::ofstream(source + "/large-1.bin", std::ios::binary) << RandomBytes(1536 * 1024 + 17, 1);
    std::ofstream(source + "/large-2.bin", std::ios::binary) << RandomBytes(1024 * 1024 - 3, 2);
    CliResult r = RunCli(LocalJob({"--bwlimit", "4M", "--parallel", "8"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;

    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path copy = fs::path(dest_) / "data" / fs::relative(entry.path(), source);
        if (entry.is_directory()) {
            EXPECT_TRUE(fs::is_directory(copy)) << copy;
            continue;
        }
        ++files;
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(ReadFile(copy), ReadFile(entry.path())) << copy;
    }
    EXPECT_GT(files, 2u);

    const std::string summary = ReadFile(Trim(r.out));
    EXPECT_NE(summary.find("\r\n" + LoadString(IDS_LABEL_BANDWIDTH_LIMIT) + "       : 4 MB/秒 (4194304 バイト/秒)\r\n"),
              std::string::npos)
        << summary;
}

TEST_F(CliCopyTest, ARunWithoutALimitStatesNone) {
    CliResult r = RunCli(LocalJob());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string summary = ReadFile(Trim(r.out));
    EXPECT_EQ(summary.find(LoadString(IDS_LABEL_BANDWIDTH_LIMIT)), std::string::npos) << summary;
}

}  // namespace
}  // namespace velunor::test
