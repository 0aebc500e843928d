// The two path forms: extended-length for file-system calls, ordinary for the log,
// and the entry names a listing may hand to the walk.
#include <gtest/gtest.h>

#include "engine/base/path_forms.h"

namespace velunor {
namespace {

struct ExtendedCase {
    const char* root;
    const char* expected;
};

TEST(PathFormsTest, ToExtendedPathTable) {
    const ExtendedCase cases[] = {
        {"\\\\host\\share", "\\\\?\\UNC\\host\\share"},
        {"\\\\host\\share\\a\\b", "\\\\?\\UNC\\host\\share\\a\\b"},
        {"D:\\data", "\\\\?\\D:\\data"},
        // The root is never trimmed: "D:\" keeps its separator.
        {"D:\\", "\\\\?\\D:\\"},
        {"\\\\?\\D:\\data", "\\\\?\\D:\\data"},
        {"\\\\?\\UNC\\host\\share", "\\\\?\\UNC\\host\\share"},
        {"", ""},
        // A local Linux folder has neither ":" nor "\\": unchanged.
        {"/srv/migration", "/srv/migration"},
        // An IPv6 host in UNC form carries ":" only as "-": still a UNC path.
        {"\\\\fe80--1.ipv6-literal.net\\s", "\\\\?\\UNC\\fe80--1.ipv6-literal.net\\s"},
    };
    for (const auto& c : cases) EXPECT_EQ(ToExtendedPath(c.root), c.expected) << c.root;
}

TEST(PathFormsTest, ToDisplayPathTable) {
    const ExtendedCase cases[] = {
        {"\\\\?\\UNC\\host\\share", "\\\\host\\share"},
        {"\\\\?\\UNC\\host\\share\\a\\b.txt", "\\\\host\\share\\a\\b.txt"},
        {"\\\\?\\D:\\data\\x", "D:\\data\\x"},
        {"\\\\host\\share\\a", "\\\\host\\share\\a"},
        {"/srv/migration/a", "/srv/migration/a"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToDisplayPath(c.root), c.expected) << c.root;
}

TEST(PathFormsTest, ADriveRootWithTrailingSeparatorAndAPerShareFolderKeepsTheDoubledSeparator) {
    // destRoot "D:\" + destSubPath "\data", as the walk joins them.
    const std::string destFolder = ToExtendedPath("D:\\") + "\\data";
    EXPECT_EQ(destFolder, "\\\\?\\D:\\\\data");
    EXPECT_EQ(ToDisplayPath(destFolder), "D:\\\\data");
}

TEST(PathFormsTest, JoinPathPutsOneSeparatorAndLeavesBothPartsAsTheyAre) {
    EXPECT_EQ(JoinPath("\\\\?\\UNC\\nas\\data", "a.txt"), "\\\\?\\UNC\\nas\\data\\a.txt");
    // The walk's relative paths start empty: the first level begins with the separator.
    EXPECT_EQ(JoinPath("", "data"), "\\data");
    // A parent's own trailing separator is not trimmed.
    EXPECT_EQ(JoinPath("D:\\", "data"), "D:\\\\data");
    EXPECT_EQ(JoinPath("D:\\logs", ""), "D:\\logs\\");
}

TEST(PathFormsTest, EntryNamesThatCouldLeaveTheFolderAreRefused) {
    struct NameCase {
        std::string name;
        bool safe;
    };
    const NameCase cases[] = {
        {"file.txt", true},   {"報告書 2024.txt", true}, {"...", true},  {".hidden", true},
        {".", false},         {"..", false},             {"", false},    {"a/b", false},
        {"..\\evil", false},  {"/", false},              {"\\", false},  {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsSafeEntryName(c.name), c.safe) << c.name;
}

}  // namespace
}  // namespace velunor
