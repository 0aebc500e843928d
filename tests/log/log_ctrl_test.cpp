#include <gtest/gtest.h>

#include "log/copy_run_log.h"
#include "log/log_ctrl.h"
#include "log/log_vocabulary.h"
#include "res/strings.h"

namespace velunor {
namespace {

LogCtrl PlainCtrl() { return LogCtrl("%H", "a", "bb", "c", "d", "e", "f", "g"); }

TEST(LogCtrlTest, CopyRunWidthsComeFromTheLabels) {
    const LogCtrl ctrl = BuildCopyRunLogCtrl(true);
    EXPECT_EQ(ctrl.HeaderWidth(), 14);  // 強制フルコピー
    EXPECT_EQ(ctrl.CategoryWidth(CategoryFile), 30);    // コピーをスキップしたファイル数
    EXPECT_EQ(ctrl.CategoryWidth(CategoryFolder), 26);  // 処理に失敗したフォルダー数
}

TEST(LogCtrlTest, CopyRunRegistersFivePairsInOrderWithWriteFlags) {
    for (bool record : {false, true}) {
        const LogCtrl ctrl = BuildCopyRunLogCtrl(record);
        const auto& categories = ctrl.Categories();
        ASSERT_EQ(categories.size(), 2u);
        EXPECT_EQ(categories[0].category, CategoryFile);
        EXPECT_EQ(categories[0].totalLabel, LoadString(IDS_TOTAL_FILES));
        ASSERT_EQ(categories[0].statuses.size(), 3u);
        EXPECT_EQ(categories[0].statuses[0].status, StatusDone);
        EXPECT_EQ(categories[0].statuses[1].status, StatusSkipped);
        EXPECT_EQ(categories[0].statuses[2].status, StatusError);
        EXPECT_EQ(categories[1].category, CategoryFolder);
        ASSERT_EQ(categories[1].statuses.size(), 2u);
        EXPECT_EQ(categories[1].statuses[0].status, StatusDone);
        EXPECT_EQ(categories[1].statuses[1].status, StatusError);

        EXPECT_EQ(ctrl.FindEntry(CategoryFile, StatusDone)->write, record);
        EXPECT_EQ(ctrl.FindEntry(CategoryFile, StatusSkipped)->write, record);
        EXPECT_EQ(ctrl.FindEntry(CategoryFolder, StatusDone)->write, record);
        EXPECT_TRUE(ctrl.FindEntry(CategoryFile, StatusError)->write);
        EXPECT_TRUE(ctrl.FindEntry(CategoryFolder, StatusError)->write);
        EXPECT_EQ(ctrl.FindEntry(CategoryFile, StatusSkipped)->itemWord,
                  LoadString(IDS_ITEM_SKIPPED));
    }
}

TEST(LogCtrlTest, HeaderWidthCountsNonBmpLabelsAsFour) {
    const LogCtrl ctrl("%Y", "a", "\U0002000B\U0002000B\U0002000B\U0002000B", "c", "d", "e",
                       "f", "結果");
    EXPECT_EQ(ctrl.HeaderWidth(), 16);
}

TEST(LogCtrlTest, TimeFormatTakesNoPartInHeaderWidth) {
    const LogCtrl ctrl("a very long time format %Y/%m/%d", "a", "bb", "c", "d", "e", "f", "g");
    EXPECT_EQ(ctrl.HeaderWidth(), 2);
}

TEST(LogCtrlTest, WiderCountLabelWidensOnlyItsCategory) {
    LogCtrl ctrl = PlainCtrl();
    ctrl.AddCategory(1, "total");
    ctrl.AddCategory(2, "t2");
    EXPECT_EQ(ctrl.CategoryWidth(1), 5);
    ctrl.AddStatus(1, 1, "abc", "w", true);
    EXPECT_EQ(ctrl.CategoryWidth(1), 5);
    ctrl.AddStatus(1, 2, "コピーしたファイル数", "w", true);
    EXPECT_EQ(ctrl.CategoryWidth(1), 20);
    EXPECT_EQ(ctrl.CategoryWidth(2), 2);
    EXPECT_EQ(ctrl.HeaderWidth(), 2);
}

TEST(LogCtrlTest, CopiesAreIndependent) {
    LogCtrl original = PlainCtrl();
    original.AddCategory(1, "t");
    const LogCtrl copy = original;
    original.AddStatus(1, 1, "a much longer label", "w", true);
    original.AddCategory(2, "u");
    EXPECT_EQ(copy.Categories().size(), 1u);
    EXPECT_TRUE(copy.Categories()[0].statuses.empty());
    EXPECT_EQ(copy.CategoryWidth(1), 1);
}

TEST(LogCtrlTest, RepeatedRegistrationDoesNotDuplicate) {
    LogCtrl ctrl = PlainCtrl();
    ctrl.AddCategory(1, "t");
    ctrl.AddStatus(1, 1, "a", "first", true);
    ctrl.AddCategory(1, "again");
    ctrl.AddStatus(1, 1, "a", "second", false);
    ctrl.AddStatus(9, 1, "unknown category", "x", true);
    ASSERT_EQ(ctrl.Categories().size(), 1u);
    EXPECT_EQ(ctrl.Categories()[0].totalLabel, "t");
    ASSERT_EQ(ctrl.Categories()[0].statuses.size(), 1u);
    EXPECT_EQ(ctrl.FindEntry(1, 1)->itemWord, "second");
    EXPECT_FALSE(ctrl.FindEntry(1, 1)->write);
    EXPECT_EQ(ctrl.FindEntry(9, 1), nullptr);
}

}  // namespace
}  // namespace velunor
