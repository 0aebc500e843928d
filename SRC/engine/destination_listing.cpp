/*
 * Takes one listing of a destination folder and answers from it what stands under a name, without
 * a new look at the disk for each file. The entries stay in listed_ in their given order, while
 * entries_ maps each name's key to its index there. Every lookup goes through Key, so ignoreCase_
 * has to be set before Keep fills the map. A folder that could not be listed finds nothing, just
 * as an absent name does; known_ tells the two apart.
 */
#include "engine/destination_listing.h"

#include "engine/walk_guards.h"
#include "engine/whole_listing.h"
#include "platform/services.h"
#include "platform/side_names.h"

namespace velunor {

namespace {
// Beyond this many entries in one folder the listing is not kept: memory stays
// bounded, and the files there are looked at one by one as before.
constexpr size_t kMaxEntries = 200000;
}  // namespace

DestinationListing::DestinationListing(const std::string& folder) {
    ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    std::vector<platform::DirEntry> entries;
    // Any result but success leaves known_ unset and the map empty.
    if (ReadWholeListing(folder, kMaxEntries, entries) != platform::kSuccess) return;
    Keep(std::move(entries));
}

void DestinationListing::Keep(std::vector<platform::DirEntry> entries) {
    listed_ = std::move(entries);
    // Of two names with the same key, the later entry wins the lookup; both stay in listed_.
    for (size_t i = 0; i < listed_.size(); ++i) entries_[Key(listed_[i].name)] = i;
    known_ = true;
}

DestinationListing DestinationListing::Empty(const std::string& folder) {
    DestinationListing listing;
    listing.ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    listing.known_ = true;
    return listing;
}

DestinationListing DestinationListing::Of(const std::string& folder, std::vector<platform::DirEntry> entries) {
    // Exactly 200000 entries are still kept; with one more, the result has no entries and known_
    // is not set by Keep.
    if (entries.size() <= kMaxEntries) return OfAny(folder, std::move(entries));
    DestinationListing listing;
    listing.ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    return listing;
}

DestinationListing DestinationListing::OfAny(const std::string& folder, std::vector<platform::DirEntry> entries) {
    DestinationListing listing;
    listing.ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    listing.Keep(std::move(entries));
    return listing;
}

std::optional<platform::FileInfo> DestinationListing::Find(const std::string& name) const {
    const std::optional<size_t> at = IndexOfKey(Key(name));
    if (!at) return std::nullopt;
    return listed_[*at].info;
}

platform::DestinationState DestinationListing::StateFor(const std::string& name, uint32_t sideVariant) const {
    const std::optional<size_t> at = IndexOfKey(Key(name));
    return StateFor(at ? &listed_[*at] : nullptr, name, sideVariant);
}

platform::DestinationState DestinationListing::StateFor(const platform::DirEntry* there, const std::string& name,
                                                        uint32_t sideVariant) const {
    if (there) return platform::DestinationState::Listed(there->info, false);
    const platform::SideNames sides = platform::SideNamesOf(name, sideVariant);
    // The side names are looked up only when the file itself is absent; either one present makes
    // the flag true.
    return platform::DestinationState::Listed(std::nullopt, Find(sides.temp) || Find(sides.aside));
}

std::string DestinationListing::Key(const std::string& name) const { return NameKey(name, ignoreCase_); }

std::optional<size_t> DestinationListing::IndexOfKey(const std::string& key) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

}  // namespace velunor
