// The names a job leaves out: globs over a name, or over the path below the share
// when the pattern holds a separator, without regard to case; and the patterns that
// cannot be used, refused with the reason.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/name_patterns.h"
#include "fixture/case_name.h"

namespace velunor {
namespace {

// One row of the table: the pattern is parsed on its own, then asked about a single entry given by
// its folder and its name.
struct MatchCase {
    const char* pattern;
    const char* folder;  // below the share, as the walk spells it ("" at the root)
    const char* name;
    bool excluded;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MatchCase. A failing row then reads like "*.tmp on \a.b.TMP"; at the root the folder is empty
// and just the separator stands before the name.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.pattern << " on " << c.folder << "\\" << c.name;
}

// GoogleTest needs a different name for each row of a suite. The pattern alone would not do, since
// "._*" fills three rows, so folder, name and expected outcome go in as well.
std::string NameOf(const MatchCase& c) {
    return test::CaseName(c.pattern, std::string(c.folder) + "\\" + c.name) + (c.excluded ? "_excluded" : "_kept");
}

class NamePatternMatchTest : public ::testing::TestWithParam<MatchCase> {};

// Each row is put to both query forms, which have to agree: one gets the folder and the name
// apart, the other the name and the joined path.
TEST_P(NamePatternMatchTest, LeavesOutWhatThePatternNames) {
    const MatchCase& c = GetParam();
    NamePatterns patterns;
    PatternError error;
    // An assertion rather than an expectation: if the pattern is refused, the answers below would
    // say nothing about matching.
    ASSERT_TRUE(NamePatterns::Parse({c.pattern}, patterns, error)) << error.pattern;
    EXPECT_EQ(patterns.ExcludesEntry(c.folder, c.name), c.excluded);
    // The same asked with the whole path.
    std::string path = std::string(c.folder) + "\\" + c.name;
    // The name comes first here, while ExcludesEntry takes it last. At the root the joined path is
    // "\tmp", so a path handed to Excludes begins with a separator even on the first level.
    EXPECT_EQ(patterns.Excludes(c.name, path), c.excluded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamePatternMatchTest,
    ::testing::Values(
        // A name pattern: the whole name, at any depth, any case.
        MatchCase{"Thumbs.db", "", "Thumbs.db", true},
        MatchCase{"Thumbs.db", "\\photos\\2024", "THUMBS.DB", true},
        MatchCase{"thumbs.db", "", "Thumbs.db.bak", false},
        MatchCase{"#recycle", "", "#Recycle", true},
        MatchCase{"@eaDir", "\\a\\b\\c", "@eaDir", true},
        // Not a part of a name, nor the folder the name is in.
        MatchCase{"eaDir", "", "@eaDir", false},
        MatchCase{"photos", "\\photos", "a.jpg", false},
        // "*" takes any run, "?" one character, a class one of its own.
        MatchCase{"._*", "\\docs", "._report.docx", true},
        MatchCase{"._*", "\\docs", "._", true},
        MatchCase{"._*", "\\docs", "report._x", false},
        MatchCase{"*.tmp", "", "a.b.TMP", true},
        MatchCase{"*.tmp", "", "tmp", false},
        MatchCase{"~$*", "", "~$Book1.xlsx", true},
        MatchCase{"a*b*c", "", "aXbYbZc", true},
        MatchCase{"a*b*c", "", "aXbYcZ", false},
        MatchCase{"file?.txt", "", "file1.txt", true},
        MatchCase{"file?.txt", "", "file12.txt", false},
        MatchCase{"file?.txt", "", "file.txt", false},
        MatchCase{"v[0-9].log", "", "v7.log", true},
        MatchCase{"v[0-9].log", "", "vx.log", false},
        MatchCase{"v[!0-9].log", "", "vx.log", true},
        MatchCase{"v[^0-9].log", "", "v7.log", false},
        MatchCase{"[a-c]*", "", "Banana", true},
        MatchCase{"[]]x", "", "]x", true},
        MatchCase{"x[-a]", "", "x-", true},
        // A class holds "*", "?" and "[" as themselves.
        MatchCase{"[*]", "", "*", true},
        MatchCase{"[*]", "", "a", false},
        MatchCase{"[[]old]", "", "[old]", true},
        // One character is one "?", however many bytes it takes.
        MatchCase{"写真?", "", "写真A", true},
        MatchCase{"写真?", "", "写真集", true},
        MatchCase{"写真?", "", "写真集め", false},
        MatchCase{"[写画]像.png", "", "画像.png", true},
        MatchCase{"[写画]像.png", "", "映像.png", false},
        MatchCase{"ÄRGER*", "", "ärger.txt", true},
        // A path pattern: the whole path below the share, a part for each "*" or "?".
        MatchCase{"photos/raw", "\\photos", "raw", true},
        MatchCase{"photos\\raw", "\\photos", "RAW", true},
        MatchCase{"photos/raw", "\\other\\photos", "raw", false},
        MatchCase{"photos/raw", "", "raw", false},
        MatchCase{"/tmp", "", "tmp", true},
        MatchCase{"/tmp", "\\sub", "tmp", false},
        MatchCase{"tmp/", "", "TMP", true},
        MatchCase{"*/cache", "\\app", "cache", true},
        MatchCase{"*/cache", "\\app\\deep", "cache", false},
        MatchCase{"a*/x", "\\ab\\c", "x", false},
        MatchCase{"?/x", "\\a", "x", true},
        MatchCase{"a?b/x", "\\a", "b", false},
        MatchCase{"projects/*/build", "\\projects\\alpha", "build", true},
        MatchCase{"projects/*/build", "\\projects\\alpha\\sub", "build", false},
        MatchCase{"projects/*/build", "\\Projects\\アルファ", "Build", true}),
    [](const auto& info) { return NameOf(info.param); });

// Name and path patterns work side by side in one set. "archive/old" takes "OLD" inside "\archive"
// but not an "old" at the root, because a pattern with a separator is held against the whole path.
TEST(NamePatternsTest, AnyOfSeveralPatternsLeavesAnEntryOut) {
    NamePatterns patterns;
    PatternError error;
    ASSERT_TRUE(NamePatterns::Parse({"*.tmp", "archive/old", "@eaDir"}, patterns, error));
    EXPECT_TRUE(patterns.ExcludesEntry("\\x", "a.tmp"));
    EXPECT_TRUE(patterns.ExcludesEntry("\\archive", "OLD"));
    EXPECT_TRUE(patterns.ExcludesEntry("", "@eadir"));
    EXPECT_FALSE(patterns.ExcludesEntry("\\archive", "new"));
    EXPECT_FALSE(patterns.ExcludesEntry("", "old"));
    // The texts come back in the order and spelling they were given, with the slash and the
    // capital letter kept, although matching ignores both differences.
    EXPECT_EQ(patterns.Texts(), (std::vector<std::string>{"*.tmp", "archive/old", "@eaDir"}));
}

// An empty list is valid and gives an empty set, unlike a list holding an empty pattern, which is
// refused as PatternFault::Empty.
TEST(NamePatternsTest, NoPatternsLeaveNothingOut) {
    NamePatterns patterns;
    PatternError error;
    ASSERT_TRUE(NamePatterns::Parse({}, patterns, error));
    EXPECT_TRUE(patterns.Empty());
    EXPECT_FALSE(patterns.ExcludesEntry("", "Thumbs.db"));
    EXPECT_FALSE(patterns.Excludes("", ""));
}

struct FaultCase {
    const char* pattern;
    PatternFault fault;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.pattern; }

class NamePatternFaultTest : public ::testing::TestWithParam<FaultCase> {};

// The malformed pattern stands between a good one and another malformed one, so the reported error
// shows that the first fault in list order wins over "[also bad".
TEST_P(NamePatternFaultTest, AMalformedPatternIsNamedWithItsFault) {
    const FaultCase& c = GetParam();
    NamePatterns patterns;
    PatternError error;
    // Checked after a good pattern: the first bad one is named, and nothing is kept.
    ASSERT_TRUE(NamePatterns::Parse({"keep.txt"}, patterns, error));
    EXPECT_FALSE(NamePatterns::Parse({"*.ok", c.pattern, "[also bad"}, patterns, error));
    EXPECT_EQ(error.pattern, c.pattern);
    EXPECT_EQ(error.fault, c.fault);
    // A refused list leaves the set from the earlier call whole: "keep.txt" still applies, and
    // "*.ok" was not taken over although it is valid and stands before the fault. Parse may
    // therefore change its output only once the entire list has passed.
    EXPECT_TRUE(patterns.ExcludesEntry("", "keep.txt"));
    EXPECT_FALSE(patterns.ExcludesEntry("", "a.ok"));
}

// Separators with nothing else count as Empty, while an empty part between two others, as in
// "a//b", is a BadPathPart, as are "." and "..". "a[]" and "x[!]" are unclosed because a "]"
// directly after the opening, or after its "!", is a member and closes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamePatternFaultTest,
    ::testing::Values(FaultCase{"", PatternFault::Empty},
                      FaultCase{"/", PatternFault::Empty},
                      FaultCase{"\\\\", PatternFault::Empty},
                      FaultCase{"[abc", PatternFault::UnclosedClass},
                      FaultCase{"a[]", PatternFault::UnclosedClass},
                      FaultCase{"x[!]", PatternFault::UnclosedClass},
                      FaultCase{"photos/[raw", PatternFault::UnclosedClass},
                      FaultCase{"a//b", PatternFault::BadPathPart},
                      FaultCase{"../b", PatternFault::BadPathPart},
                      FaultCase{"a/./b", PatternFault::BadPathPart},
                      FaultCase{"a\\..", PatternFault::BadPathPart}),
    [](const auto& info) { return test::CaseName(info.param.pattern); });

struct SplitCase {
    const char* text;
    std::vector<std::string> patterns;
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.text; }

class PatternListTest : public ::testing::TestWithParam<SplitCase> {};

// Splitting only cuts the text into pieces and judges none of them; malformed patterns come to
// light later, in Parse.
TEST_P(PatternListTest, TheDialogsTextSplitsAtSemicolons) {
    EXPECT_EQ(SplitPatternList(GetParam().text), GetParam().patterns);
}

// Spaces and tabs around a piece go, those inside stay: "my file.txt" remains one pattern. Blank
// pieces are dropped, so " ; ;" gives an empty list instead of empty patterns that Parse would
// refuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatternListTest,
    ::testing::Values(SplitCase{"", {}},
                      SplitCase{" ; ;", {}},
                      SplitCase{"a", {"a"}},
                      SplitCase{" #recycle ; @eaDir;\tThumbs.db ", {"#recycle", "@eaDir", "Thumbs.db"}},
                      SplitCase{"my file.txt;;photos/raw", {"my file.txt", "photos/raw"}}),
    [](const auto& info) { return test::CaseName(info.param.text); });

TEST(PatternListTest, TheNasDefaultsAreUsablePatterns) {
    const std::vector<std::string> names = SplitPatternList(NasSystemNamesText());
    // The built-in names travel as one text and must split back into as many pieces as the array
    // has. A name that was blank or held a semicolon would change the count.
    EXPECT_EQ(names.size(), std::size(kNasSystemNames));
    NamePatterns patterns;
    PatternError error;
    ASSERT_TRUE(NamePatterns::Parse(names, patterns, error)) << error.pattern;
    EXPECT_TRUE(patterns.ExcludesEntry("\\share\\photos", "@eaDir"));
    EXPECT_TRUE(patterns.ExcludesEntry("", "._DS_Store"));
    EXPECT_FALSE(patterns.ExcludesEntry("", "recycle"));
}

}  // namespace
}  // namespace velunor
