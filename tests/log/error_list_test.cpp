// The error list beside a run's result and summary logs: one line per failed item,
// the same bytes as the result log's lines, and nothing at all when nothing failed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "log/copy_run_log.h"
#include "log/error_list.h"
#include "log/log_file.h"
#include "log/log_vocabulary.h"
#include "log_test_support.h"
#include "res/strings.h"

namespace velunor {
namespace {

using namespace logtest;

class ErrorListTest : public logtest::LogTest {
protected:
    LogFile Begin() {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(false));
        log.BeginRun(LoadString(IDS_OFF), "\\\\fs02\\backup", kStart);
        log.BeginSource("\\\\nas01\\総務");
        return log;
    }
    logtest::TempDir dir_;
};

TEST_F(ErrorListTest, EachErrorGetsOneLineWithPathPartAndReason) {
    LogFile log = Begin();
    log.LogItem(CategoryFile, StatusDone, "\\\\nas01\\総務\\ok.txt", "");
    log.LogItem(CategoryFile, StatusError, "\\\\nas01\\総務\\README_000.docx", "",
                {"データ", "アクセスが拒否されました"});
    log.LogItem(CategoryFile, StatusError, "\\\\nas01\\総務\\報告.xlsx", LoadString(IDS_ITEM_ERROR_ACL),
                {"ACL", "所有者を設定する権限がありません (移行先の管理者で接続してください)"});
    log.LogItem(CategoryFolder, StatusError, "\\\\nas01\\総務", "", {"フォルダー", "フォルダー内の項目でエラーが発生しました"});
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    EXPECT_EQ(log.ErrorListPath(), (dir_.Path() / "velunor_202405140905_errors.log").string());
    EXPECT_EQ(ReadFile(log.ErrorListPath()),
              Lines({"\xEF\xBB\xBFパス\t失敗した処理\t理由",
                     "\\\\nas01\\総務\\README_000.docx\tデータ\tアクセスが拒否されました",
                     "\\\\nas01\\総務\\報告.xlsx\tACL\t所有者を設定する権限がありません (移行先の管理者で接続してください)",
                     "\\\\nas01\\総務\tフォルダー\tフォルダー内の項目でエラーが発生しました"}));
    // The result log's lines are what they always were.
    const std::string result = ReadFile(log.ResultLogPath());
    EXPECT_NE(result.find(LoadString(IDS_ITEM_ERROR) + " : \\\\nas01\\総務\\README_000.docx\r\n"), std::string::npos)
        << result;
    EXPECT_EQ(result.find("アクセスが拒否されました"), std::string::npos) << result;

    // The reader leaves the header out: three items, however many it is asked for.
    EXPECT_EQ(ReadErrorListLines(log.ErrorListPath(), 10).size(), 3u);
    const auto lines = ReadErrorListLines(log.ErrorListPath(), 2);
    ASSERT_EQ(lines.size(), 2u);
    const ErrorListEntry second = SplitErrorListLine(lines[1]);
    EXPECT_EQ(second.path, "\\\\nas01\\総務\\報告.xlsx");
    EXPECT_EQ(second.part, "ACL");
    EXPECT_EQ(second.reason, "所有者を設定する権限がありません (移行先の管理者で接続してください)");
}

TEST_F(ErrorListTest, ARunWithoutErrorsLeavesNoErrorList) {
    LogFile log = Begin();
    log.LogItem(CategoryFile, StatusDone, "\\\\nas01\\総務\\ok.txt", "");
    log.LogItem(CategoryFile, StatusSkipped, "\\\\nas01\\総務\\same.txt", "");
    log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    EXPECT_FALSE(std::filesystem::exists(log.ErrorListPath()));
    EXPECT_TRUE(ReadErrorListLines(log.ErrorListPath(), 20).empty());
}

TEST_F(ErrorListTest, AnotherRunsErrorListMovesTheNextRunToTheNextName) {
    { std::ofstream(dir_.Path() / "velunor_202405140905_errors.log") << "earlier\r\n"; }
    LogFile log = Begin();
    log.LogItem(CategoryFile, StatusError, "\\\\nas01\\総務\\x", "", {"データ", "パスが長すぎます"});
    EXPECT_EQ(log.ErrorListPath(), (dir_.Path() / "velunor_202405140905_2_errors.log").string());
    EXPECT_EQ(ReadFile(dir_.Path() / "velunor_202405140905_errors.log"), "earlier\r\n");
}

}  // namespace
}  // namespace velunor
