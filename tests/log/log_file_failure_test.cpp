/*
 * Checks what LogFile keeps and what it gives up when a file cannot be written or a call does not
 * fit its vocabulary. Lines that fail to reach the result log are not written later, but sources
 * and counts are held in memory, so the summary at EndRun still covers the whole run. The tests
 * provoke failures with paths of the wrong kind or not yet created, carry the run on as usual, and
 * then compare the files and the counters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "log/copy_run_log.h"
#include "log/log_file.h"
#include "log/log_vocabulary.h"
#include "log_test_support.h"
#include "res/strings.h"

namespace velunor {
namespace {

using logtest::kEnd;
using logtest::kStart;
using logtest::Lines;
using logtest::ReadFile;
namespace fs = std::filesystem;

const std::string kResultName = "velunor_202405140905.log";
const std::string kSummaryName = "velunor_202405140905_summary.log";

// Counts the direct entries of a directory without descending into subfolders. The cast turns the
// signed distance into an unsigned value, to match the 1u it is compared with.
std::size_t EntryCount(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class LogFileFailureTest : public logtest::LogTest {
protected:
    logtest::TempDir dir_;
};

// Tests run as root, who may write anywhere: a folder path that names a
// regular file cannot be written by anyone.
TEST_F(LogFileFailureTest, UnwritableFolderLosesLinesButKeepsCounts) {
    const fs::path notAFolder = dir_.Path() / "plain-file";
    { std::ofstream(notAFolder) << "keep"; }

    // Neither the constructor nor the calls below report the bad folder by throwing; the run goes
    // on as if lines were being written.
    LogFile log(notAFolder.string(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.BeginSource(R"(\\nas01\projects)");
    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\a.txt)", "");
    log.LogItem(CategoryFile, StatusError, R"(\\nas01\projects\b.txt)", "");
    log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects)", "");
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    // The file standing in for the folder must keep its bytes, and the single entry shows that no
    // log was put beside it instead.
    EXPECT_EQ(ReadFile(notAFolder), "keep");
    EXPECT_EQ(EntryCount(dir_.Path()), 1u);
    // Counting does not depend on writing: a.txt and b.txt give one done and one failed file,
    // total 2, though no line reached a disk.
    EXPECT_EQ(log.Count(CategoryFile, StatusDone), 1);
    EXPECT_EQ(log.Count(CategoryFile, StatusError), 1);
    EXPECT_EQ(log.Count(CategoryFile, StatusSkipped), 0);
    EXPECT_EQ(log.Total(CategoryFile), 2);
    EXPECT_EQ(log.Count(CategoryFolder, StatusDone), 1);
    EXPECT_EQ(log.Total(CategoryFolder), 1);
}

TEST_F(LogFileFailureTest, FolderThatAppearsMidRunGetsOnlyLaterLines) {
    const fs::path folder = dir_.Path() / "created-later";
    LogFile log(folder.string(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.BeginSource(R"(\\nas01\projects)");
    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\lost.txt)", "");

    // create_directory returns false for a directory that already exists, so the assertion also
    // shows that the log did not create the missing folder itself.
    ASSERT_TRUE(fs::create_directory(folder));
    log.LogItem(CategoryFile, StatusSkipped, R"(\\nas01\projects\kept.txt)", "");
    log.BeginSource(R"(\\nas01\archive)");
    log.LogItem(CategoryFolder, StatusError, R"(\\nas01\archive)", "");
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    // Writing is tried again for later operations, so the log starts with kept.txt. The header,
    // the projects heading and lost.txt are not made up for.
    EXPECT_EQ(ReadFile(folder / kResultName), Lines({
        R"(スキップ          : \\nas01\projects\kept.txt)",
        R"(--------------------------------------------------)",
        R"(移行元         : \\nas01\archive)",
        R"(エラー            : \\nas01\archive)",
        R"(--------------------------------------------------)",
        R"(終了時刻       : 2024/05/14 09:12:41)",
        R"(処理時間       : 00:07:34)",
        R"(結果           : エラー)",
    }));
    // The summary is built from memory at EndRun, so it has the start time and the projects source
    // that the result log lacks, and lost.txt is the 1 copied file.
    EXPECT_EQ(ReadFile(folder / kSummaryName), Lines({
        R"(結果           : エラー)",
        R"(強制フルコピー : 無効)",
        R"(開始時刻       : 2024/05/14 09:05:07)",
        R"(終了時刻       : 2024/05/14 09:12:41)",
        R"(処理時間       : 00:07:34)",
        R"(移行元         : \\nas01\projects)",
        R"(移行元         : \\nas01\archive)",
        R"(移行先         : \\fs02\backup)",
        R"()",
        R"(コピーしたファイル数           : 1)",
        R"(コピーをスキップしたファイル数 : 1)",
        R"(コピーに失敗したファイル数     : 0)",
        R"(総ファイル数                   : 2)",
        R"()",
        R"(処理したフォルダー数       : 0)",
        R"(処理に失敗したフォルダー数 : 1)",
        R"(総フォルダー数             : 1)",
    }));
}

TEST_F(LogFileFailureTest, SummaryIsWrittenWhenResultLogCannotBe) {
    // A folder standing where the result log should be refuses every open.
    ASSERT_TRUE(fs::create_directory(dir_.Path() / kResultName));
    // The summary is expected under the plain name below, so a directory called like a result log
    // does not count as a log of an earlier run and brings no _2 suffix.
    LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.BeginSource(R"(\\nas01\projects)");
    log.LogItem(CategoryFile, StatusError, R"(\\nas01\projects\a.txt)", "");
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    const std::string summary = ReadFile(dir_.Path() / kSummaryName);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // summary begins with the outcome line.
    EXPECT_EQ(summary.rfind("結果           : エラー\r\n", 0), 0u) << summary;
    EXPECT_NE(summary.find("コピーに失敗したファイル数     : 1\r\n"), std::string::npos);
}

// Only category and status pairs set up by BuildCopyRunLogCtrl are accepted. A skipped folder and
// the category 5 are not among them, so both calls add neither a line nor a count.
TEST_F(LogFileFailureTest, UnregisteredPairIsIgnored) {
    LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.LogItem(CategoryFolder, StatusSkipped, R"(\\nas01\x)", "");
    log.LogItem(5, StatusDone, R"(\\nas01\y)", "");
    EXPECT_EQ(log.Total(CategoryFolder), 0);
    EXPECT_EQ(log.Total(5), 0);
    // The header names only fs02 and no source is begun, so nas01 could come only from one of the
    // two rejected items.
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName).find("nas01"), std::string::npos);
}

// Closing lines and summary belong to EndRun alone. A log destroyed without it leaves the header
// as it was and no summary file.
TEST_F(LogFileFailureTest, DestructionWritesNothing) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    }
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName),
              Lines({R"(強制フルコピー : 無効)", R"(開始時刻       : 2024/05/14 09:05:07)",
                     R"(移行先         : \\fs02\backup)"}));
    EXPECT_FALSE(fs::exists(dir_.Path() / kSummaryName));
}

}  // namespace
}  // namespace velunor
