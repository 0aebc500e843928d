// One folder's source listing set beside its destination listing: what the copy takes
// or refuses of each source entry, the destination entry it lands on, and what only
// the destination holds, for listings a real server could not be made to return.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/base/folder_pairing.h"
#include "engine/base/keyed_listing.h"
#include "engine/base/name_patterns.h"

namespace velunor {
namespace {

using platform::DirEntry;

constexpr uint64_t kOwnId = 100;  // the folder's own ID, in its chain

struct Listed {
    const char* name;
    bool folder = false;
    uint32_t attributes = 0;
    uint64_t fileId = 0;
};

// What one source entry should come out as.
struct Expected {
    const char* name;
    Refusal refusal = Refusal::None;
    bool excluded = false;
    const char* twin = nullptr;  // the destination entry's name, null for none
};

struct PairingCase {
    const char* name;
    bool ignoreCase;
    std::vector<Listed> source;
    platform::ErrorCode sourceEnd;
    std::optional<std::vector<Listed>> destination;  // empty: not known
    std::vector<std::string> patterns;
    const char* folderBelowShare;
    std::vector<Expected> expected;                  // in listing order, "." and ".." gone
    std::vector<std::string> onlyAtDestination;      // in listing order; "!" before an excluded name
};

void PrintTo(const PairingCase& c, std::ostream* os) { *os << c.name; }

DirEntry Entry(const Listed& l) {
    DirEntry entry;
    entry.name = l.name;
    entry.info.attributes = l.attributes | (l.folder ? platform::kAttrDirectory : platform::kAttrNormal);
    entry.info.fileId = l.fileId;
    return entry;
}

std::vector<DirEntry> Entries(const std::vector<Listed>& listed) {
    std::vector<DirEntry> entries;
    for (const Listed& l : listed) entries.push_back(Entry(l));
    return entries;
}

// A source entry as the pairing read it.
struct Paired {
    const DirEntry* entry;
    PairedEntry paired;
};

class FolderPairingTest : public ::testing::TestWithParam<PairingCase> {};

TEST_P(FolderPairingTest, EachSourceEntryAndWhatOnlyTheDestinationHolds) {
    const PairingCase& c = GetParam();
    NamePatterns patterns;
    PatternError error;
    ASSERT_TRUE(NamePatterns::Parse(c.patterns, patterns, error));
    std::optional<KeyedListing> destination;
    if (c.destination) destination.emplace(Entries(*c.destination), c.ignoreCase);
    const std::vector<DirEntry> source = Entries(c.source);

    FolderPairing pairing({.namesIgnoreCase = c.ignoreCase,
                           .ancestry = FolderAncestry().Below(kOwnId),
                           .excludes = &patterns,
                           .folderBelowShare = c.folderBelowShare},
                          destination ? &*destination : nullptr);
    // As every walk feeds it: the listing in its order, "." and ".." left out, then its end.
    std::vector<Paired> paired;
    for (const DirEntry& entry : source)
        if (!IsSelfOrParent(entry.name)) paired.push_back({&entry, pairing.Pair(entry)});
    pairing.SourceEnded(c.sourceEnd);

    EXPECT_EQ(pairing.SourceWhole(), c.sourceEnd == platform::kNoMoreFiles);
    EXPECT_EQ(pairing.DestinationKnown(), c.destination.has_value());
    ASSERT_EQ(paired.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        const Expected& want = c.expected[i];
        const Paired& got = paired[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.entry->name, want.name);
        EXPECT_EQ(got.paired.refusal, want.refusal);
        EXPECT_EQ(got.paired.excluded, want.excluded);
        EXPECT_EQ(got.paired.Taken(), want.refusal == Refusal::None && !want.excluded);
        if (want.twin)
            EXPECT_TRUE(got.paired.twin && got.paired.twin->name == want.twin);
        else
            EXPECT_EQ(got.paired.twin, nullptr) << got.paired.twin->name;
    }
    std::vector<std::string> only;
    for (const DestinationOnly& d : pairing.OnlyAtDestination()) only.push_back((d.excluded ? "!" : "") + d.entry->name);
    EXPECT_EQ(only, c.onlyAtDestination);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPairingTest,
    ::testing::Values(
        // A share holds one of names that differ only in case: the first listed is taken
        // and lands on the destination's entry of that name in whatever case it has.
        PairingCase{"CaseTwinsOnAShare",
                    true,
                    {{"."}, {".."}, {"Case.txt"}, {"case.txt"}, {"Dir", true}, {"DIR", true}, {"b.txt"}},
                    platform::kNoMoreFiles,
                    {{{"CASE.TXT"}, {"dir", true}, {"old.txt"}}},
                    {},
                    "",
                    {{"Case.txt", Refusal::None, false, "CASE.TXT"},
                     {"case.txt", Refusal::NameTaken, false, "CASE.TXT"},
                     {"Dir", Refusal::None, false, "dir"},
                     {"DIR", Refusal::NameTaken, false, "dir"},
                     {"b.txt"}},
                    {"old.txt"}},
        // A local folder tells them apart: both are taken, each lands on its own name only.
        PairingCase{"ExactNamesOnALocalFolder",
                    false,
                    {{"Case.txt"}, {"case.txt"}},
                    platform::kNoMoreFiles,
                    {{{"CASE.TXT"}, {"case.txt"}}},
                    {},
                    "",
                    {{"Case.txt"}, {"case.txt", Refusal::None, false, "case.txt"}},
                    {"CASE.TXT"}},
        // An excluded entry takes no place among the folder's names and is no refusal, but
        // still names its twin, which is then no entry of the destination alone.
        PairingCase{"ExcludedNames",
                    true,
                    {{"x.tmp"}, {"X.TMP"}, {"keep.txt"}, {"raw", true}},
                    platform::kNoMoreFiles,
                    {{{"X.tmp"}, {"y.TMP"}, {"z.txt"}, {"RAW", true}}},
                    {"*.tmp", "photos/raw"},
                    "\\photos",
                    {{"x.tmp", Refusal::None, true, "X.tmp"},
                     {"X.TMP", Refusal::None, true, "X.tmp"},
                     {"keep.txt"},
                     {"raw", Refusal::None, true, "RAW"}},
                    {"!y.TMP", "z.txt"}},
        // A path pattern names one folder's entry, not the same name elsewhere.
        PairingCase{"APathPatternElsewhere",
                    true,
                    {{"raw", true}},
                    platform::kNoMoreFiles,
                    {{{"raw", true}}},
                    {"photos/raw"},
                    "\\music",
                    {{"raw", Refusal::None, false, "raw"}},
                    {}},
        // A source entry named like a copy's side file is an entry like any other; a side
        // file that only the destination holds is listed there (the mirror spares it).
        PairingCase{"SideNames",
                    true,
                    {{".velunor-a.txt.partial"}, {"a.txt"}},
                    platform::kNoMoreFiles,
                    {{{".VELUNOR-A.TXT.PARTIAL"}, {"a.txt"}, {".velunor-b.txt.partial"}}},
                    {},
                    "",
                    {{".velunor-a.txt.partial", Refusal::None, false, ".VELUNOR-A.TXT.PARTIAL"},
                     {"a.txt", Refusal::None, false, "a.txt"}},
                    {".velunor-b.txt.partial"}},
        // Names that would leave the folder are refused and name nothing at the destination.
        PairingCase{"UnsafeNames",
                    false,
                    {{"a\\b"}, {"c/d"}, {""}, {"ok"}},
                    platform::kNoMoreFiles,
                    {{{"a\\b"}, {"ok"}}},
                    {},
                    "",
                    {{"a\\b", Refusal::UnsafeName}, {"c/d", Refusal::UnsafeName}, {"", Refusal::UnsafeName}, {"ok",
                     Refusal::None, false, "ok"}},
                    {"a\\b"}},
        // A folder marked as a link, or one whose ID is in the chain, is never entered; a
        // file marked so is copied as a file. Their twins are not the destination's alone.
        PairingCase{"LinksAndLoops",
                    true,
                    {{"link", true, platform::kAttrReparsePoint, 7},
                     {"loop", true, 0, kOwnId},
                     {"sub", true, 0, 200},
                     {"file-link", false, platform::kAttrReparsePoint}},
                    platform::kNoMoreFiles,
                    {{{"LINK", true}, {"Loop", true}}},
                    {},
                    "",
                    {{"link", Refusal::Link, false, "LINK"},
                     {"loop", Refusal::Loop, false, "Loop"},
                     {"sub"},
                     {"file-link"}},
                    {}},
        // Without a destination listing nothing lands anywhere, and the rules still hold.
        PairingCase{"DestinationNotKnown",
                    true,
                    {{"a.txt"}, {"A.txt"}},
                    platform::kNoMoreFiles,
                    std::nullopt,
                    {},
                    "",
                    {{"a.txt"}, {"A.txt", Refusal::NameTaken}},
                    {}},
        // A listing that broke off is paired as far as it went, and says it was not whole.
        PairingCase{"ASourceListingThatBrokeOff",
                    true,
                    {{"a.txt"}},
                    platform::kAccessDenied,
                    {{{"a.txt"}, {"b.txt"}}},
                    {},
                    "",
                    {{"a.txt", Refusal::None, false, "a.txt"}},
                    {"b.txt"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Fed entry by entry, the pairing tells what only the destination holds so far.
TEST(FolderPairingStream, WhatOnlyTheDestinationHoldsShrinksAsTheSourceNamesItsEntries) {
    const KeyedListing destination(Entries({{"A"}, {"b"}, {"C"}}), true);
    FolderPairing pairing({.namesIgnoreCase = true, .ancestry = {}, .excludes = nullptr, .folderBelowShare = ""},
                          &destination);
    EXPECT_EQ(pairing.OnlyAtDestination().size(), 3u);
    EXPECT_EQ(pairing.Pair(Entry({"c"})).twin->name, "C");
    std::vector<std::string> only;
    for (const DestinationOnly& d : pairing.OnlyAtDestination()) only.push_back(d.entry->name);
    EXPECT_EQ(only, (std::vector<std::string>{"A", "b"}));
    EXPECT_FALSE(pairing.SourceWhole());  // not before its end is seen
    pairing.SourceEnded(platform::kNoMoreFiles);
    EXPECT_TRUE(pairing.SourceWhole());
    pairing.SourceEnded(platform::kGenericFailure);
    EXPECT_FALSE(pairing.SourceWhole());
}

}  // namespace
}  // namespace velunor
