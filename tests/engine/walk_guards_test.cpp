// The walk's per-folder checks: names compared as the destination compares
// them, and the chain of folder IDs that tells a link back up the tree.
#include <gtest/gtest.h>

#include "engine/walk_guards.h"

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

}  // namespace
}  // namespace velunor
