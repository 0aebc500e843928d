/*
 * Indexes one folder listing by name, so that later questions about its files are answered from
 * memory. Each way of building one sets ignoreCase_ before Keep runs, because stored and looked-up
 * names both pass through Key and must be folded alike.
 */
#include "engine/walk/destination_listing.h"

#include "engine/base/walk_guards.h"
#include "engine/walk/whole_listing.h"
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
    if (ReadWholeListing(folder, kMaxEntries, entries) != platform::kSuccess) return;
    Keep(std::move(entries));
}

void DestinationListing::Keep(std::vector<platform::DirEntry> entries) {
    listed_ = std::move(entries);
    // A later entry overwrites an earlier one with the same key: if indexes 0 and 3 fold to one
    // key, Find answers from 3, while both stay in listed_.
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
    DestinationListing listing;
    listing.ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    // Exactly 200000 entries are still kept; with one more, known_ stays false and the index
    // empty, but Key already follows the folder's case rule.
    if (entries.size() > kMaxEntries) return listing;
    listing.Keep(std::move(entries));
    return listing;
}

std::optional<platform::FileInfo> DestinationListing::Find(const std::string& name) const {
    auto it = entries_.find(Key(name));
    if (it == entries_.end()) return std::nullopt;
    return listed_[it->second].info;
}

platform::DestinationState DestinationListing::StateFor(const std::string& name, uint32_t sideVariant) const {
    std::optional<platform::FileInfo> file = Find(name);
    if (file) return platform::DestinationState::Listed(std::move(file), false);
    const platform::SideNames sides = platform::SideNamesOf(name, sideVariant);
    // Side names go through Find too, so they follow the same case rule; the second is looked up
    // only when the first is absent.
    return platform::DestinationState::Listed(std::nullopt, Find(sides.temp) || Find(sides.aside));
}

std::string DestinationListing::Key(const std::string& name) const {
    return ignoreCase_ ? FoldNameCase(name) : name;
}

}  // namespace velunor
