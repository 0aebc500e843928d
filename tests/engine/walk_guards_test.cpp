// The walk's per-folder checks: names compared as the destination compares
// them, and the chain of folder IDs that tells a link back up the tree.
#include <gtest/gtest.h>

#include "engine/base/walk_guards.h"

#include <string>
#include <vector>

namespace velunor {
namespace {

TEST(WalkGuards, NamesCollideAsTheDestinationComparesThem) {
    struct Case {
        const char* first;
        const char* second;
        bool collideIgnoringCase;
    };
    const Case cases[] = {
        {"Case.txt", "case.txt", true},
        {"DIR", "dir", true},
        {"ｆｕｌｌ.txt", "ＦＵＬＬ.txt", true},        // full-width Latin letters
        {"Ελλάδα", "ΕΛΛΆΔΑ", true},                      // Greek with an accent
        {"報告書.txt", "報告書.TXT", true},
        {"報告書.txt", "報告.txt", false},
        {"a.txt", "b.txt", false},
        {"straße", "STRASSE", false},                    // one code point is never two
        {"bad\xff", "BAD\xff", true},                    // invalid UTF-8 bytes kept as they are
        {"bad\xff", "bad\xfe", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        FolderNames ignoring(true);
        EXPECT_TRUE(ignoring.FirstOfItsName(c.first));
        EXPECT_EQ(ignoring.FirstOfItsName(c.second), !c.collideIgnoringCase);
        FolderNames exact(false);
        EXPECT_TRUE(exact.FirstOfItsName(c.first));
        EXPECT_TRUE(exact.FirstOfItsName(c.second));
        EXPECT_FALSE(exact.FirstOfItsName(c.first));  // the same name twice is always one entry
    }
}

TEST(WalkGuards, AFolderIsALoopWhenItsIdIsAmongItsAncestors) {
    const FolderAncestry root = FolderAncestry().Below(100);
    const FolderAncestry sub = root.Below(200);
    const FolderAncestry unknown = sub.Below(0);  // a server that tells no ID adds nothing
    EXPECT_TRUE(sub.Contains(100));
    EXPECT_TRUE(sub.Contains(200));
    EXPECT_FALSE(sub.Contains(300));
    EXPECT_FALSE(root.Contains(200));  // a sibling's chain is its own
    EXPECT_FALSE(unknown.Contains(0));
    EXPECT_TRUE(unknown.Contains(100));
}

// A copy's side names are chosen apart from the folder's own entries, without
// regard to case; names that cannot be side names change nothing.
TEST(WalkGuards, SideNamesStayClearOfTheFoldersEntries) {
    struct Case {
        std::vector<std::string> entries;
        const char* file;
        uint32_t variant;
    };
    const std::vector<Case> cases = {
        {{"a.txt", "b.txt"}, "a.txt", 0},
        {{".velunor-a.txt.partial"}, "a.txt", 1},
        {{".velunor-a.txt.aside"}, "a.txt", 1},
        {{".VELUNOR-A.TXT.PARTIAL"}, "a.txt", 1},
        {{".velunor-a.txt.partial", ".velunor-a.txt.aside~1"}, "a.txt", 2},
        {{".velunor-a.txt.partial"}, "b.txt", 0},     // another file's side name
        {{"velunor-a.txt.partial"}, "a.txt", 0},      // no leading dot: not a side name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries.front() + " / " + c.file);
        SideNameGuard guard;
        for (const std::string& entry : c.entries) guard.Note(entry);
        EXPECT_EQ(guard.VariantFor(c.file), c.variant);
    }
}

}  // namespace
}  // namespace velunor
