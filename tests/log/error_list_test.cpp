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

// A preview's list, and a list of a pass of a repeating job, say what they belong to
// before the column header, as the result log does; the reader still gives only items.
TEST_F(ErrorListTest, APreviewPassOfARepeatingJobSaysSoBeforeItsHeader) {
    LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(false, true));
    log.SetJobPass("2 回目 (最大 10 回)", "velunor_202405140801.log");
    log.BeginRun(LoadString(IDS_OFF), "\\\\fs02\\backup", kStart);
    log.BeginSource("\\\\nas01\\総務");
    log.LogItem(CategoryFile, StatusError, "\\\\nas01\\総務\\x.txt", "", {"データ (読み取り)", "アクセスが拒否されました"});
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    const std::string text = ReadFile(log.ErrorListPath());
    const std::string result = ReadFile(log.ResultLogPath());
    // The lines that open the result log, in the same words.
    const std::string identity = LoadString(IDS_LOG_PREVIEW) + "\r\n";
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF" + identity, 0), 0u) << text;
    for (const char* value : {"2 回目 (最大 10 回)", "velunor_202405140801.log"}) {
        const size_t at = result.find(value);
        ASSERT_NE(at, std::string::npos) << result;
        const size_t begin = result.rfind("\r\n", at) + 2, end = result.find("\r\n", at) + 2;
        EXPECT_NE(text.find(result.substr(begin, end - begin)), std::string::npos) << text;
    }
    EXPECT_NE(text.find("\r\nパス\t失敗した処理\t理由\r\n\\\\nas01\\総務\\x.txt\t"), std::string::npos) << text;
    const auto lines = ReadErrorListLines(log.ErrorListPath(), 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(SplitErrorListLine(lines[0]).path, "\\\\nas01\\総務\\x.txt");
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
