/*
 * Takes over a folder's listing and indexes it by NameKey, so IndexOfKey finds only keys folded as
 * Key() does.
 */
#include "engine/base/keyed_listing.h"

#include <utility>

#include "engine/base/walk_guards.h"

namespace velunor {

KeyedListing::KeyedListing(std::vector<platform::DirEntry> entries, bool ignoreCase)
    : ignoreCase_(ignoreCase), listed_(std::move(entries)) {
    // Reads listed_ rather than `entries`, which the move above has already given away.
    for (size_t i = 0; i < listed_.size(); ++i) byKey_[Key(listed_[i].name)] = i;
}

std::string KeyedListing::Key(const std::string& name) const { return NameKey(name, ignoreCase_); }

std::optional<size_t> KeyedListing::IndexOfKey(const std::string& key) const {
    auto it = byKey_.find(key);
    if (it == byKey_.end()) return std::nullopt;
    return it->second;
}

}  // namespace velunor
