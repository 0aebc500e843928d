#pragma once
// One listing of a destination folder, taken before its files are copied: the
// copy decision reads each file's size and time from it instead of asking the
// destination once per file.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/keyed_listing.h"
#include "platform/file_system.h"

namespace velunor {

// Its entries by name as the destination compares names (KeyedListing): only
// meaningful when Known().
class DestinationListing : public KeyedListing {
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
    // The same with the entry listed under that name already found (null: none).
    platform::DestinationState StateFor(const platform::DirEntry* there, const std::string& name,
                                        uint32_t sideVariant) const;

private:
    static DestinationListing Read(const std::string& folder);
    DestinationListing(KeyedListing listed, bool known) : KeyedListing(std::move(listed)), known_(known) {}

    bool known_ = false;
};

}  // namespace velunor
