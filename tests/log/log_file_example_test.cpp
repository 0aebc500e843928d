#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>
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

// Copies projects (all fine) and archive (one encrypted file) to \\fs02\backup.
void RunRecordedCopy(const std::string& folder, LogTime start, LogTime end, bool preview = false) {
    LogFile log(folder, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true, preview));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", start);
    log.BeginSource(R"(\\nas01\projects)");
    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\plan\schedule.xlsx)", "");
    log.LogItem(CategoryFile, StatusSkipped, R"(\\nas01\projects\plan\memo.txt)", "");
    log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects\plan)", "");
    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\readme.txt)", "");
    log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects)", "");
    log.BeginSource(R"(\\nas01\archive)");
    log.LogItem(CategoryFile, StatusError, R"(\\nas01\archive\keys.dat)",
                LoadString(IDS_ITEM_ERROR_ENCRYPTED));
    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\archive\2023.zip)", "");
    log.LogItem(CategoryFolder, StatusError, R"(\\nas01\archive)", "");
    log.EndRun(LoadString(IDS_RUN_ERROR), end);
}

const std::string kRecordedResult = Lines({
    R"(強制フルコピー : 無効)",
    R"(開始時刻       : 2024/05/14 09:05:07)",
    R"(移行先         : \\fs02\backup)",
    R"(--------------------------------------------------)",
    R"(移行元         : \\nas01\projects)",
    R"(完了              : \\nas01\projects\plan\schedule.xlsx)",
    R"(スキップ          : \\nas01\projects\plan\memo.txt)",
    R"(完了              : \\nas01\projects\plan)",
    R"(完了              : \\nas01\projects\readme.txt)",
    R"(完了              : \\nas01\projects)",
    R"(--------------------------------------------------)",
    R"(移行元         : \\nas01\archive)",
    R"(エラー (暗号化)   : \\nas01\archive\keys.dat)",
    R"(完了              : \\nas01\archive\2023.zip)",
    R"(エラー            : \\nas01\archive)",
    R"(--------------------------------------------------)",
    R"(終了時刻       : 2024/05/14 09:12:41)",
    R"(処理時間       : 00:07:34)",
    R"(結果           : エラー)",
});

const std::string kRecordedSummary = Lines({
    R"(結果           : エラー)",
    R"(強制フルコピー : 無効)",
    R"(開始時刻       : 2024/05/14 09:05:07)",
    R"(終了時刻       : 2024/05/14 09:12:41)",
    R"(処理時間       : 00:07:34)",
    R"(移行元         : \\nas01\projects)",
    R"(移行元         : \\nas01\archive)",
    R"(移行先         : \\fs02\backup)",
    R"()",
    R"(コピーしたファイル数           : 3)",
    R"(コピーをスキップしたファイル数 : 1)",
    R"(コピーに失敗したファイル数     : 1)",
    R"(総ファイル数                   : 5)",
    R"()",
    R"(処理したフォルダー数       : 2)",
    R"(処理に失敗したフォルダー数 : 1)",
    R"(総フォルダー数             : 3)",
});

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

class LogFileExampleTest : public logtest::LogTest {
protected:
    logtest::TempDir dir_;
};

TEST_F(LogFileExampleTest, RecordedRunWritesResultAndSummary) {
    RunRecordedCopy(dir_.Str(), kStart, kEnd);
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName), kRecordedResult);
    EXPECT_EQ(ReadFile(dir_.Path() / kSummaryName), kRecordedSummary);
}

// A preview's result log is a copy's with one line before it; its summary starts with
// the same line and words its file counts as what a copy would do.
TEST_F(LogFileExampleTest, PreviewRunStartsBothLogsWithItsLine) {
    RunRecordedCopy(dir_.Str(), kStart, kEnd, true);
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName), Lines({"プレビュー: 移行先には何も書き込んでいません"}) + kRecordedResult);
    std::string summary = kRecordedSummary;
    summary = ReplaceAll(summary, "コピーしたファイル数           : 3", "コピーするファイル数       : 3");
    summary = ReplaceAll(summary, "コピーをスキップしたファイル数 : 1", "スキップするファイル数     : 1");
    summary = ReplaceAll(summary, "コピーに失敗したファイル数     : 1", "コピーに失敗したファイル数 : 1");
    summary = ReplaceAll(summary, "総ファイル数                   : 5", "総ファイル数               : 5");
    EXPECT_EQ(ReadFile(dir_.Path() / kSummaryName), Lines({"プレビュー: 移行先には何も書き込んでいません"}) + summary);
}

// Without "コピーしたファイルを記録する" a preview still lists the files it would copy, and
// only those besides the errors.
TEST_F(LogFileExampleTest, APreviewListsWhatItWouldCopyWithoutTheRecordOption) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(false, true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.BeginSource(R"(\\nas01\projects)");
        log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\new.txt)", "");
        log.LogItem(CategoryFile, StatusSkipped, R"(\\nas01\projects\same.txt)", "");
        log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects)", "");
        log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    }
    const std::string result = ReadFile(dir_.Path() / kResultName);
    EXPECT_NE(result.find("完了              : \\\\nas01\\projects\\new.txt\r\n"), std::string::npos) << result;
    EXPECT_EQ(result.find("same.txt"), std::string::npos) << result;
    EXPECT_EQ(result.find("projects\r\n--"), std::string::npos) << result;  // no folder line
}

// A run that left a share out at the access check names it below its sources; a run
// that left none out has no such line (the examples above).
TEST_F(LogFileExampleTest, ASkippedShareIsNamedInTheSummary) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.SetSkippedSources({R"(\\nas01\営業資料)", R"(\\nas01\old)"});
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.BeginSource(R"(\\nas01\総務)");
        log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    }
    const std::string summary = ReadFile(dir_.Path() / kSummaryName);
    EXPECT_NE(summary.find(Lines({R"(移行元         : \\nas01\総務)", R"(スキップした移行元 : \\nas01\営業資料)",
                                  R"(スキップした移行元 : \\nas01\old)", R"(移行先         : \\fs02\backup)"})),
              std::string::npos)
        << summary;
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName).find("スキップした"), std::string::npos);
}

// A run with a bandwidth limit states it below the destination, in the summary only;
// a run without one has no such line (the examples above).
TEST_F(LogFileExampleTest, ABandwidthLimitIsStatedInTheSummary) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.SetBandwidthLimit("20 MB/秒 (20971520 バイト/秒)");
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.BeginSource(R"(\\nas01\総務)");
        log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    }
    const std::string summary = ReadFile(dir_.Path() / kSummaryName);
    EXPECT_NE(summary.find(Lines({R"(移行先         : \\fs02\backup)", R"(帯域制限       : 20 MB/秒 (20971520 バイト/秒))",
                                  ""})),
              std::string::npos)
        << summary;
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName).find("帯域制限"), std::string::npos);
}

TEST_F(LogFileExampleTest, UnrecordedRunWritesOnlyErrorsButCountsEverything) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(false));
        log.BeginRun(LoadString(IDS_ON), R"(D:\migration)", kStart);
        log.BeginSource(R"(\\nas01\projects)");
        log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\plan\schedule.xlsx)", "");
        log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\plan\memo.txt)", "");
        log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects\plan)", "");
        log.LogItem(CategoryFolder, StatusDone, R"(\\nas01\projects)", "");
        log.BeginSource(R"(\\nas01\archive)");
        log.LogItem(CategoryFile, StatusSkipped, R"(\\nas01\archive\2023.zip)", "");
        log.LogItem(CategoryFolder, StatusError, R"(\\nas01\archive\private)",
                    LoadString(IDS_ITEM_ERROR_ACCESS));
        log.LogItem(CategoryFolder, StatusError, R"(\\nas01\archive)", "");
        log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);
    }
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName), Lines({
        R"(強制フルコピー : 有効)",
        R"(開始時刻       : 2024/05/14 09:05:07)",
        R"(移行先         : D:\migration)",
        R"(--------------------------------------------------)",
        R"(移行元         : \\nas01\projects)",
        R"(--------------------------------------------------)",
        R"(移行元         : \\nas01\archive)",
        R"(エラー (アクセス) : \\nas01\archive\private)",
        R"(エラー            : \\nas01\archive)",
        R"(--------------------------------------------------)",
        R"(終了時刻       : 2024/05/14 09:12:41)",
        R"(処理時間       : 00:07:34)",
        R"(結果           : エラー)",
    }));
    EXPECT_EQ(ReadFile(dir_.Path() / kSummaryName), Lines({
        R"(結果           : エラー)",
        R"(強制フルコピー : 有効)",
        R"(開始時刻       : 2024/05/14 09:05:07)",
        R"(終了時刻       : 2024/05/14 09:12:41)",
        R"(処理時間       : 00:07:34)",
        R"(移行元         : \\nas01\projects)",
        R"(移行元         : \\nas01\archive)",
        R"(移行先         : D:\migration)",
        R"()",
        R"(コピーしたファイル数           : 2)",
        R"(コピーをスキップしたファイル数 : 1)",
        R"(コピーに失敗したファイル数     : 0)",
        R"(総ファイル数                   : 3)",
        R"()",
        R"(処理したフォルダー数       : 2)",
        R"(処理に失敗したフォルダー数 : 2)",
        R"(総フォルダー数             : 4)",
    }));
}

TEST_F(LogFileExampleTest, UnreachableDestinationLeavesHeaderClosingAndZeroCounts) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.EndRun(LoadString(IDS_RUN_ERROR), kStart);
    }
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName), Lines({
        R"(強制フルコピー : 無効)",
        R"(開始時刻       : 2024/05/14 09:05:07)",
        R"(移行先         : \\fs02\backup)",
        R"(--------------------------------------------------)",
        R"(終了時刻       : 2024/05/14 09:05:07)",
        R"(処理時間       : 00:00:00)",
        R"(結果           : エラー)",
    }));
    EXPECT_EQ(ReadFile(dir_.Path() / kSummaryName), Lines({
        R"(結果           : エラー)",
        R"(強制フルコピー : 無効)",
        R"(開始時刻       : 2024/05/14 09:05:07)",
        R"(終了時刻       : 2024/05/14 09:05:07)",
        R"(処理時間       : 00:00:00)",
        R"(移行先         : \\fs02\backup)",
        R"()",
        R"(コピーしたファイル数           : 0)",
        R"(コピーをスキップしたファイル数 : 0)",
        R"(コピーに失敗したファイル数     : 0)",
        R"(総ファイル数                   : 0)",
        R"()",
        R"(処理したフォルダー数       : 0)",
        R"(処理に失敗したフォルダー数 : 0)",
        R"(総フォルダー数             : 0)",
    }));
}

TEST_F(LogFileExampleTest, LongRunShowsHundredsOfHours) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.EndRun(LoadString(IDS_RUN_DONE), kStart + 123 * 3600 + 4 * 60 + 5);
    }
    const std::string result = ReadFile(dir_.Path() / kResultName);
    EXPECT_NE(result.find("処理時間       : 123:04:05\r\n"), std::string::npos) << result;
    EXPECT_NE(result.find("終了時刻       : 2024/05/19 12:09:12\r\n"), std::string::npos);
}

TEST_F(LogFileExampleTest, ClockSetBackShowsSignedFields) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.EndRun(LoadString(IDS_RUN_CANCELLED), kStart - 65);
    }
    EXPECT_NE(ReadFile(dir_.Path() / kSummaryName).find("処理時間       : 00:-1:-5\r\n"),
              std::string::npos);
}

// Runs that start in the same minute never share files: each later one takes the next
// free suffix, and the earlier files keep their bytes.
TEST_F(LogFileExampleTest, RunsInTheSameMinuteGetFilesOfTheirOwn) {
    RunRecordedCopy(dir_.Str(), kStart, kEnd);
    RunRecordedCopy(dir_.Str(), kStart + 20, kEnd + 20);
    RunRecordedCopy(dir_.Str(), kStart + 40, kEnd + 40);
    auto later = [](const std::string& text, const char* start, const char* end) {
        return ReplaceAll(ReplaceAll(text, "09:05:07", start), "09:12:41", end);
    };
    EXPECT_EQ(ReadFile(dir_.Path() / kResultName), kRecordedResult);
    EXPECT_EQ(ReadFile(dir_.Path() / kSummaryName), kRecordedSummary);
    EXPECT_EQ(ReadFile(dir_.Path() / "velunor_202405140905_2.log"), later(kRecordedResult, "09:05:27", "09:13:01"));
    EXPECT_EQ(ReadFile(dir_.Path() / "velunor_202405140905_2_summary.log"),
              later(kRecordedSummary, "09:05:27", "09:13:01"));
    EXPECT_EQ(ReadFile(dir_.Path() / "velunor_202405140905_3.log"), later(kRecordedResult, "09:05:47", "09:13:21"));
    // Each run's result log, summary log and error list (the recorded run has errors).
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 9);
}

// Whichever of a run's files an earlier run left, its name is taken; a name that was
// never used is not skipped.
TEST_F(LogFileExampleTest, ANameIsTakenByAnyLogFileOfAnEarlierRun) {
    struct Case {
        std::vector<std::string> left;
        std::string expectedResultName;
    };
    const Case cases[] = {
        {{}, kResultName},
        {{kSummaryName}, "velunor_202405140905_2.log"},
        {{"velunor_202405140905_errors.log"}, "velunor_202405140905_2.log"},
        {{kResultName, "velunor_202405140905_2_summary.log"}, "velunor_202405140905_3.log"},
        {{"velunor_202405140905_3.log"}, kResultName},
    };
    for (const Case& c : cases) {
        logtest::TempDir dir;
        for (const std::string& name : c.left) std::ofstream(dir.Path() / name) << "earlier\r\n";
        LogFile log(dir.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        EXPECT_EQ(log.ResultLogPath(), dir.Str() + "/" + c.expectedResultName);
        for (const std::string& name : c.left) EXPECT_EQ(ReadFile(dir.Path() / name), "earlier\r\n") << name;
    }
}

TEST_F(LogFileExampleTest, TrailingSlashesOfFolderAreRemoved) {
    LogFile log(dir_.Str() + "///", LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    EXPECT_EQ(log.LogFolder(), dir_.Str());
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    EXPECT_EQ(log.ResultLogPath(), dir_.Str() + "/" + kResultName);
    EXPECT_EQ(log.SummaryLogPath(), dir_.Str() + "/" + kSummaryName);
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / kResultName));
}

TEST_F(LogFileExampleTest, TrailingBackslashIsKeptAsPartOfFolder) {
    const fs::path folder = dir_.Path() / "logs\\";
    ASSERT_TRUE(fs::create_directory(folder));
    RunRecordedCopy(folder.string(), kStart, kEnd);
    EXPECT_EQ(ReadFile(folder / kResultName), kRecordedResult);
    EXPECT_EQ(ReadFile(folder / kSummaryName), kRecordedSummary);
}

// Runs the test body in the temporary folder and goes back afterwards.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const fs::path& path) : previous_(fs::current_path()) {
        fs::current_path(path);
    }
    ~CurrentDirectory() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST_F(LogFileExampleTest, EmptyFolderWritesIntoCurrentDirectory) {
    CurrentDirectory inDir(dir_.Path());
    LogFile log("", LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    EXPECT_EQ(log.ResultLogPath(), kResultName);
    EXPECT_EQ(log.SummaryLogPath(), kSummaryName);
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / kResultName));
    EXPECT_TRUE(fs::is_regular_file(dir_.Path() / kSummaryName));
}

TEST_F(LogFileExampleTest, FileNameUsesLocalStartMinute) {
    logtest::UseTimeZone("JST-9");
    LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    EXPECT_EQ(ReadFile(dir_.Path() / "velunor_202405141805.log"),
              Lines({R"(強制フルコピー : 無効)", R"(開始時刻       : 2024/05/14 18:05:07)",
                     R"(移行先         : \\fs02\backup)"}));
}

}  // namespace
}  // namespace velunor
