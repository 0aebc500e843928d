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

constexpr int kSources = 20;
constexpr int kItemsPerSource = 150;

// One run's operations, and the text each operation appends to the result log.
struct RunScript {
    std::string tag;       // host name that marks every line of this run
    std::string forceFull;
    std::string result;
    LogTime start;
    LogTime end;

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

// Both runs start in the same minute with the same folder, so they share both files.
class LogFileThreadsTest : public logtest::LogTest {
protected:
    logtest::TempDir dir_;
    RunScript a_{"hostA", LoadString(IDS_ON), LoadString(IDS_RUN_DONE), kStart, kStart + 100};
    RunScript b_{"hostB", LoadString(IDS_OFF), LoadString(IDS_RUN_ERROR), kStart + 1, kStart + 200};
};

TEST_F(LogFileThreadsTest, ConcurrentRunsNeverMixInsideLinesOrBlocks) {
    std::latch go(2);
    {
        std::jthread first([&] { Perform(a_, dir_.Str(), go); });
        std::jthread second([&] { Perform(b_, dir_.Str(), go); });
    }

    // The file must be an interleaving of whole blocks that keeps each run's order.
    const std::string text = ReadFile(dir_.Path() / "velunor_202405140905.log");
    const std::vector<std::string> blocksA = ExpectedBlocks(a_);
    const std::vector<std::string> blocksB = ExpectedBlocks(b_);
    std::size_t pos = 0, ia = 0, ib = 0;
    bool switched = false;
    char last = 0;
    while (pos < text.size()) {
        if (ia < blocksA.size() && text.compare(pos, blocksA[ia].size(), blocksA[ia]) == 0) {
            pos += blocksA[ia++].size();
            switched |= last == 'b';
            last = 'a';
        } else if (ib < blocksB.size() &&
                   text.compare(pos, blocksB[ib].size(), blocksB[ib]) == 0) {
            pos += blocksB[ib++].size();
            switched |= last == 'a';
            last = 'b';
        } else {
            FAIL() << "mixed or unexpected text at byte " << pos << ": "
                   << text.substr(pos, 200);
        }
    }
    EXPECT_EQ(ia, blocksA.size());
    EXPECT_EQ(ib, blocksB.size());
    if (!switched) GTEST_LOG_(INFO) << "the two runs did not overlap this time";

    // Each summary is written whole by one operation.
    const std::string summary = ReadFile(dir_.Path() / "velunor_202405140905_summary.log");
    const std::size_t second = summary.find(LabelLine("結果", 14, ""), 1);
    ASSERT_NE(second, std::string::npos);
    const std::string one = summary.substr(0, second);
    const std::string two = summary.substr(second);
    const bool aFirst = one.find("hostA") != std::string::npos;
    const RunScript* order[2] = {aFirst ? &a_ : &b_, aFirst ? &b_ : &a_};
    const std::string* parts[2] = {&one, &two};
    for (int k = 0; k < 2; ++k) {
        const std::string& part = *parts[k];
        const RunScript& run = *order[k];
        EXPECT_EQ(part.rfind(LabelLine("結果", 14, run.result) + "\r\n", 0), 0u);
        EXPECT_EQ(part.find(run.tag == "hostA" ? "hostB" : "hostA"), std::string::npos);
        EXPECT_NE(part.find(LabelLine("総ファイル数", 30,
                                      std::to_string(kSources * kItemsPerSource)) + "\r\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace velunor
