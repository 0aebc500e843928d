#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/copy_run_log.h"
#include "log/log_file.h"
#include "log/log_text.h"
#include "log/log_vocabulary.h"
#include "log_test_support.h"
#include "res/strings.h"

namespace velunor {
namespace {

using logtest::kEnd;
using logtest::kStart;
using logtest::Lines;
using logtest::ReadFile;

// Splits on CR LF; fails the test when the text has a CR or LF outside a CR LF
// pair or does not end with one.
std::vector<std::string> CrlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
        } else if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                lines.push_back(text.substr(begin, i - begin));
                begin = i + 2;
            }
        }
    }
    EXPECT_EQ(begin, text.size()) << "last line has no CR LF";
    return lines;
}

class LogFileBytesTest : public logtest::LogTest {
protected:
    std::string ResultLog() { return ReadFile(dir_.Path() / "velunor_202405140905.log"); }
    std::string SummaryLog() {
        return ReadFile(dir_.Path() / "velunor_202405140905_summary.log");
    }
    logtest::TempDir dir_;
};

TEST_F(LogFileBytesTest, LinesAreUtf8WithCrLfAndFiftyHyphenRules) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
        log.BeginSource(R"(\\nas01\共有)");
        log.LogItem(CategoryFile, StatusDone, "\\\\nas01\\共有\\\U0002000B.txt", "");
        log.BeginSource(R"(\\nas01\second)");
        log.EndRun(LoadString(IDS_RUN_DONE), kEnd);
    }
    for (const std::string& text : {ResultLog(), SummaryLog()}) {
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.rfind("\xEF\xBB\xBF", 0), 0u) << "byte order mark written";
        for (const std::string& line : CrlfLines(text)) {
            EXPECT_EQ(ToLogLineText(line), line) << "not valid UTF-8: " << line;
        }
    }
    int rules = 0;
    for (const std::string& line : CrlfLines(ResultLog())) {
        if (line.find_first_not_of('-') == std::string::npos) {
            EXPECT_EQ(line.size(), 50u);
            ++rules;
        }
    }
    EXPECT_EQ(rules, 3);  // before each source and before the closing lines
    EXPECT_NE(ResultLog().find("完了              : \\\\nas01\\共有\\\U0002000B.txt\r\n"),
              std::string::npos);
}

TEST_F(LogFileBytesTest, LineBreaksAndBrokenBytesInPathsStayInsideTheirLine) {
    {
        LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
        log.BeginRun(LoadString(IDS_OFF), "/srv/dest", kStart);
        log.BeginSource(R"(\\nas01\s)");
        log.LogItem(CategoryFile, StatusError, "\\\\nas01\\s\\a\nb\rc\xFF.txt", "");
        log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);
    }
    const std::vector<std::string> lines = CrlfLines(ResultLog());
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], "エラー            : \\\\nas01\\s\\a\uFFFDb\uFFFDc\uFFFD.txt");
}

TEST_F(LogFileBytesTest, LabelsAlignByDisplayWidthIncludingNonBmp) {
    // One header label four columns per character wide sets the header width to 16.
    LogCtrl ctrl("%H:%M", "全体", "\U0002000B\U0002000B\U0002000B\U0002000B", "先", "始",
                 "終", "é", "R");
    ctrl.AddCategory(7, "Σ");
    ctrl.AddStatus(7, 3, "\U0002000Bx", "W\U0002000B ", true);
    {
        LogFile log(dir_.Str(), "velunor", ctrl);
        log.BeginRun("on", "dest", kStart);
        log.BeginSource("src");
        log.LogItem(7, 3, "p", "");
        log.EndRun("ok", kEnd);
    }
    EXPECT_EQ(ResultLog(), Lines({
        "全体             : on",
        "始               : 09:05",
        "先               : dest",
        "--------------------------------------------------",
        "\U0002000B\U0002000B\U0002000B\U0002000B : src",
        "W\U0002000B  : p",
        "--------------------------------------------------",
        "終               : 09:12",
        "é                : 00:07:34",
        "R                : ok",
    }));
    EXPECT_EQ(SummaryLog(), Lines({
        "R                : ok",
        "全体             : on",
        "始               : 09:05",
        "終               : 09:12",
        "é                : 00:07:34",
        "\U0002000B\U0002000B\U0002000B\U0002000B : src",
        "先               : dest",
        "",
        "\U0002000Bx : 1",
        "Σ    : 1",
    }));
}

}  // namespace
}  // namespace velunor
