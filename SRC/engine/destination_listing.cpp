#include "engine/destination_listing.h"

#include "engine/walk_guards.h"
#include "platform/services.h"

namespace velunor {

DestinationListing::DestinationListing(const std::string& folder) {
    auto& files = platform::Files();
    ignoreCase_ = files.NamesIgnoreCase(folder);
    platform::ErrorCode error = platform::kSuccess;
    auto listing = files.OpenListing(folder, error);
    if (!listing) return;
    platform::DirEntry entry;
    while ((error = listing->Next(entry)) == platform::kSuccess) {
        if (entry.name == "." || entry.name == "..") continue;
        entries_[Key(entry.name)] = entry.info;
    }
    known_ = error == platform::kNoMoreFiles;
    if (!known_) entries_.clear();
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
