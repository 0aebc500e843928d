#pragma once
// One listing of a destination folder, taken before its files are copied: the
// copy decision reads each file's size and time from it instead of asking the
// destination once per file.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file_system.h"

namespace velunor {

class DestinationListing {
public:
    // Lists `folder` through the installed file system. When the listing fails,
    // ends early or is too long to keep, nothing is known and every file is
    // looked at on its own.
    explicit DestinationListing(const std::string& folder);
    // A folder known to be empty (just made), without asking it.
    static DestinationListing Empty(const std::string& folder);
    // A folder listed already, whole ("." and ".." left out).
    static DestinationListing Of(const std::string& folder, std::vector<platform::DirEntry> entries);

    bool Known() const { return known_; }
    // What the listing says of `name`, compared as the destination compares
    // names; empty when no such entry is there. Only meaningful when Known().
    std::optional<platform::FileInfo> Find(const std::string& name) const;
    // What the listing tells the copy of file `name` that uses side names
    // `sideVariant`: the file there, and whether a side file of it is (looked
    // for only where the file is not, the one case where it matters).
    // Only meaningful when Known().
    platform::DestinationState StateFor(const std::string& name, uint32_t sideVariant) const;
    // Every entry, as listed, in the listing's order. Only meaningful when Known().
    const std::vector<platform::DirEntry>& Entries() const { return listed_; }
    // `name` as this destination compares names.
    std::string Key(const std::string& name) const;

private:
    DestinationListing() = default;
    void Keep(std::vector<platform::DirEntry> entries);

    bool known_ = false;
    bool ignoreCase_ = false;
    std::vector<platform::DirEntry> listed_;
    // Key -> index in listed_ (the last of entries with one key).
    std::unordered_map<std::string, size_t> entries_;
};

}  // namespace velunor
