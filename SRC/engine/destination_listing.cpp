/*
 * Turns a folder's entries into a map from name to file information, built from a fresh listing,
 * from entries already read, or as known empty. Each way in settles ignoreCase_ before the first
 * Key() call, since that flag decides the form in which names are stored and later looked up.
 */
#include "engine/destination_listing.h"

#include "engine/walk_guards.h"
#include "engine/whole_listing.h"
#include "platform/services.h"

namespace velunor {

namespace {
// Beyond this many entries in one folder the listing is not kept: memory stays
// bounded, and the files there are looked at one by one as before.
constexpr size_t kMaxEntries = 200000;
}  // namespace

DestinationListing::DestinationListing(const std::string& folder) {
    ignoreCase_ = platform::Files().NamesIgnoreCase(folder);
    std::vector<platform::DirEntry> entries;
    // Returning here leaves known_ false, so that an empty map is not mistaken for an empty
    // folder.
    if (ReadWholeListing(folder, kMaxEntries, entries) != platform::kSuccess) return;
    for (platform::DirEntry& entry : entries) entries_[Key(entry.name)] = entry.info;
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
    // Exactly 200000 entries are still kept; 200001 give a listing that knows nothing.
    if (entries.size() > kMaxEntries) return listing;
    for (platform::DirEntry& entry : entries) listing.entries_[listing.Key(entry.name)] = entry.info;
    listing.known_ = true;
    return listing;
}

std::optional<platform::FileInfo> DestinationListing::Find(const std::string& name) const {
    auto it = entries_.find(Key(name));
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}

std::string DestinationListing::Key(const std::string& name) const {
    return ignoreCase_ ? FoldNameCase(name) : name;
}

}  // namespace velunor
