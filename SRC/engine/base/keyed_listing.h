#pragma once
// A folder's entries as listed, found by name as the folder's storage compares names
// (without regard to case on a share, exactly on a local folder): the destination's
// side of a folder's pairing, for every walk that sets a source folder beside it.
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace velunor {

class KeyedListing {
public:
    KeyedListing() = default;
    // `entries` as listed ("." and ".." left out).
    KeyedListing(std::vector<platform::DirEntry> entries, bool ignoreCase);

    bool IgnoresCase() const { return ignoreCase_; }
    // `name` as this folder compares names.
    std::string Key(const std::string& name) const;
    // Every entry, in the listing's order.
    const std::vector<platform::DirEntry>& Entries() const { return listed_; }
    // The index in Entries() of the last entry listed under `key` (a Key()), if any.
    std::optional<size_t> IndexOfKey(const std::string& key) const;

private:
    bool ignoreCase_ = false;
    std::vector<platform::DirEntry> listed_;
    // Key -> index in listed_ (the last of entries with one key).
    std::unordered_map<std::string, size_t> byKey_;
};

}  // namespace velunor
