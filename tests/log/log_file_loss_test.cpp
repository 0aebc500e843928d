// What a log writer tells its caller about lines it could not write: the
// dialog ignores it, velunor-cli reports it. /dev/full stands for a full disk.
#include <gtest/gtest.h>

#include <ostream>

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
namespace fs = std::filesystem;

const std::string kResultName = "velunor_202405140905.log";
const std::string kSummaryName = "velunor_202405140905_summary.log";

struct LossCase {
    const char* label;
    bool resultFull;   // the result log is a full disk
    bool summaryFull;  // the summary log is a full disk
    bool folderIsAFile;
    bool linesLost;
    bool summaryWritten;
};

// Printed for a failing case instead of its raw bytes.
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.label; }

class LogFileLossTest : public logtest::LogTest, public ::testing::WithParamInterface<LossCase> {
protected:
    logtest::TempDir dir_;
};

TEST_P(LogFileLossTest, ReportsLostLinesAndTheSummary) {
    const LossCase& c = GetParam();
    std::string folder = dir_.Str();
    if (c.resultFull) fs::create_symlink("/dev/full", dir_.Path() / kResultName);
    if (c.summaryFull) fs::create_symlink("/dev/full", dir_.Path() / kSummaryName);
    if (c.folderIsAFile) {
        folder += "/plain-file";
        std::ofstream(folder) << "x";
    }
    LogFile log(folder, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(false));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.BeginSource(R"(\\nas01\projects)");
    log.LogItem(CategoryFile, StatusError, R"(\\nas01\projects\b.txt)", "");
    EXPECT_FALSE(log.SummaryWritten());
    log.EndRun(LoadString(IDS_RUN_ERROR), kEnd);

    EXPECT_EQ(log.LinesLost(), c.linesLost);
    EXPECT_EQ(log.SummaryWritten(), c.summaryWritten);
    EXPECT_EQ(log.Count(CategoryFile, StatusError), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, LogFileLossTest,
                         ::testing::Values(LossCase{"Writable", false, false, false, false, true},
                                           LossCase{"ResultLogFull", true, false, false, true, true},
                                           LossCase{"SummaryLogFull", false, true, false, true, false},
                                           LossCase{"BothFull", true, true, false, true, false},
                                           LossCase{"FolderIsAFile", false, false, true, true, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A caller may end the log of a run whose own thread cannot end it: the first
// end wins, and nothing the run reports afterwards is written or counted.
TEST_F(LogFileLossTest, OnlyTheFirstEndIsWritten) {
    LogFile log(dir_.Str(), LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    log.BeginRun(LoadString(IDS_OFF), R"(\\fs02\backup)", kStart);
    log.BeginSource(R"(\\nas01\projects)");
    log.EndRun(LoadString(IDS_RUN_CANCELLED), kEnd);
    const std::string result = logtest::ReadFile(dir_.Path() / kResultName);
    const std::string summary = logtest::ReadFile(dir_.Path() / kSummaryName);

    log.LogItem(CategoryFile, StatusDone, R"(\\nas01\projects\late.txt)", "");
    log.BeginSource(R"(\\nas01\archive)");
    log.EndRun(LoadString(IDS_RUN_DONE), kEnd + 1);

    EXPECT_TRUE(log.Ended());
    EXPECT_EQ(logtest::ReadFile(dir_.Path() / kResultName), result);
    EXPECT_EQ(logtest::ReadFile(dir_.Path() / kSummaryName), summary);
    EXPECT_EQ(log.Total(CategoryFile), 0);
    EXPECT_NE(result.find(LoadString(IDS_RUN_CANCELLED)), std::string::npos);
}

}  // namespace
}  // namespace velunor
