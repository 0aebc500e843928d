#include "engine/walk/destination_listing.h"

#include "engine/base/whole_listing.h"
#include "platform/services.h"
#include "platform/side_names.h"

namespace velunor {

namespace {
// Beyond this many entries in one folder the listing is not kept: memory stays
// bounded, and the files there are looked at one by one as before.
constexpr size_t kMaxEntries = 200000;
}  // namespace

DestinationListing::DestinationListing(const std::string& folder) : DestinationListing(Read(folder)) {}

DestinationListing DestinationListing::Read(const std::string& folder) {
    const bool ignoreCase = platform::Files().NamesIgnoreCase(folder);
    std::vector<platform::DirEntry> entries;
    if (ReadWholeListing(folder, kMaxEntries, entries) != platform::kSuccess)
        return DestinationListing(KeyedListing({}, ignoreCase), false);
    return DestinationListing(KeyedListing(std::move(entries), ignoreCase), true);
}

DestinationListing DestinationListing::Empty(const std::string& folder) {
    return DestinationListing(KeyedListing({}, platform::Files().NamesIgnoreCase(folder)), true);
}

DestinationListing DestinationListing::Of(const std::string& folder, std::vector<platform::DirEntry> entries) {
    const bool ignoreCase = platform::Files().NamesIgnoreCase(folder);
    if (entries.size() > kMaxEntries) return DestinationListing(KeyedListing({}, ignoreCase), false);
    return DestinationListing(KeyedListing(std::move(entries), ignoreCase), true);
}

std::optional<platform::FileInfo> DestinationListing::Find(const std::string& name) const {
    const std::optional<size_t> at = IndexOfKey(Key(name));
    if (!at) return std::nullopt;
    return Entries()[*at].info;
}

platform::DestinationState DestinationListing::StateFor(const std::string& name, uint32_t sideVariant) const {
    const std::optional<size_t> at = IndexOfKey(Key(name));
    return StateFor(at ? &Entries()[*at] : nullptr, name, sideVariant);
}

platform::DestinationState DestinationListing::StateFor(const platform::DirEntry* there, const std::string& name,
                                                        uint32_t sideVariant) const {
    if (there) return platform::DestinationState::Listed(there->info, false);
    const platform::SideNames sides = platform::SideNamesOf(name, sideVariant);
    return platform::DestinationState::Listed(std::nullopt, Find(sides.temp) || Find(sides.aside));
}

}  // namespace velunor
