/*
 * Races two runs that start in the same minute in the same folder and checks that neither disturbs
 * the other. Each thread plays a RunScript through its own LogFile, and a latch releases both
 * together just before BeginRun, where the file names are claimed. After both threads have ended,
 * the expected log is rebuilt from the same script by ExpectedBlocks and compared whole, so a
 * lost, mixed or reordered line fails. Perform and ExpectedBlocks must walk sources and items in
 * the same order.
 */
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "log/copy_run_log.h"
#include "log/log_file.h"
#include "log/log_format.h"
#include "log/log_vocabulary.h"
#include "log_test_support.h"
#include "res/strings.h"

namespace velunor {
namespace {

using logtest::kStart;
using logtest::ReadFile;

// With 150 items for each of 20 sources a run logs 3000 files, which leaves the threads plenty of
// time to overlap.
constexpr int kSources = 20;
constexpr int kItemsPerSource = 150;

// One run's operations, and the text each operation appends to the result log.
struct RunScript {
    std::string tag;       // host name that marks every line of this run
    std::string forceFull;
    std::string result;
    LogTime start;
    LogTime end;

    // For the tag hostA, source 3 is \\hostA\share3 and its item 7 is \\hostA\share3\f7, so a line
    // from the wrong run can be told by its host.
    std::string Source(int s) const { return "\\\\" + tag + "\\share" + std::to_string(s); }
    std::string Item(int s, int i) const { return Source(s) + "\\f" + std::to_string(i); }
};

std::string Block(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

// The result-log blocks one run writes, in its own order, each block written
// by one operation.
std::vector<std::string> ExpectedBlocks(const RunScript& run) {
    const std::string fmt = LoadString(IDS_TIME_FORMAT);
    std::vector<std::string> blocks;
    // The width 14 is in columns: 強制フルコピー has seven double-width characters and fills it, while
    // shorter labels are padded.
    blocks.push_back(Block({LabelLine("強制フルコピー", 14, run.forceFull),
                            LabelLine("開始時刻", 14, FormatLocalTime(fmt, run.start)),
                            LabelLine("移行先", 14, "\\\\" + run.tag + "\\dest")}));
    for (int s = 0; s < kSources; ++s) {
        blocks.push_back(Block({std::string(kRuleLine), LabelLine("移行元", 14, run.Source(s))}));
        for (int i = 0; i < kItemsPerSource; ++i) {
            blocks.push_back(Block({ItemLine(LoadString(IDS_ITEM_DONE), run.Item(s, i))}));
        }
    }
    blocks.push_back(Block({std::string(kRuleLine),
                            LabelLine("終了時刻", 14, FormatLocalTime(fmt, run.end)),
                            LabelLine("処理時間", 14, FormatProcessingTime(run.start, run.end)),
                            LabelLine("結果", 14, run.result)}));
    return blocks;
}

void Perform(const RunScript& run, const std::string& folder, std::latch& go) {
    // The log is built before the wait so that the threads meet as close to BeginRun as possible.
    LogFile log(folder, LoadString(IDS_LOG_STEM), BuildCopyRunLogCtrl(true));
    go.arrive_and_wait();
    log.BeginRun(run.forceFull, "\\\\" + run.tag + "\\dest", run.start);
    for (int s = 0; s < kSources; ++s) {
        log.BeginSource(run.Source(s));
        for (int i = 0; i < kItemsPerSource; ++i) {
            log.LogItem(CategoryFile, StatusDone, run.Item(s, i), "");
        }
    }
    log.EndRun(run.result, run.end);
}

// Both runs start in the same minute with the same folder.
class LogFileThreadsTest : public logtest::LogTest {
protected:
    logtest::TempDir dir_;
    // The scripts differ in host, switch, outcome and times, so swapped content would show.
    // Starting one second apart, at 09:05:07 and 09:05:08, they still share the minute.
    RunScript a_{"hostA", LoadString(IDS_ON), LoadString(IDS_RUN_DONE), kStart, kStart + 100};
    RunScript b_{"hostB", LoadString(IDS_OFF), LoadString(IDS_RUN_ERROR), kStart + 1, kStart + 200};
};

TEST_F(LogFileThreadsTest, ConcurrentRunsInOneMinuteWriteFilesOfTheirOwn) {
    // The count must equal the number of threads calling Perform; with a higher one they would
    // wait forever.
    std::latch go(2);
    {
        // A jthread joins in its destructor, so the closing brace of this block waits for both
        // runs before any file is read.
        std::jthread first([&] { Perform(a_, dir_.Str(), go); });
        std::jthread second([&] { Perform(b_, dir_.Str(), go); });
    }

    // Both started in the same minute: each has files of its own, whole and in its order.
    const std::string first = ReadFile(dir_.Path() / "velunor_202405140905.log");
    const std::string second = ReadFile(dir_.Path() / "velunor_202405140905_2.log");
    // Either thread may claim the plain name first, so the content of the first file decides which
    // script each file is checked against.
    const bool aFirst = first.find("hostA") != std::string::npos;
    const RunScript* order[2] = {aFirst ? &a_ : &b_, aFirst ? &b_ : &a_};
    const std::string* texts[2] = {&first, &second};
    const char* summaries[2] = {"velunor_202405140905_summary.log", "velunor_202405140905_2_summary.log"};
    for (int k = 0; k < 2; ++k) {
        const RunScript& run = *order[k];
        std::string expected;
        for (const std::string& block : ExpectedBlocks(run)) expected += block;
        EXPECT_EQ(*texts[k], expected) << run.tag;
        const std::string summary = ReadFile(dir_.Path() / summaries[k]);
        EXPECT_EQ(summary.rfind(LabelLine("結果", 14, run.result) + "\r\n", 0), 0u);
        EXPECT_EQ(summary.find(run.tag == "hostA" ? "hostB" : "hostA"), std::string::npos);
        // Twenty sources of 150 files give 3000. The label takes 12 of the 30 columns, so 18
        // spaces of padding follow it.
        EXPECT_NE(summary.find(LabelLine("総ファイル数", 30, std::to_string(kSources * kItemsPerSource)) + "\r\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace velunor
