#pragma once
// The copy decision: a destination with the source's last-write time and size
// is taken as unchanged.
#include <string>

#include "engine/base/copy_types.h"

namespace velunor {

// True when both files can be read and have the same size and the same
// last-write time, compared at the precision the destination can hold.
bool FilesMatch(const std::string& source, const std::string& destination);

// The same, with the source's size and time already known from its listing.
bool FilesMatch(const platform::FileInfo& sourceInfo, const std::string& destination);

// The same, looking at the destination only when `destinationState` does not
// know it yet, and keeping what the look found there (no file: nothing readable)
// for the copy that may follow.
bool FilesMatch(const platform::FileInfo& sourceInfo, const std::string& destination,
                platform::DestinationState& destinationState);

// The same with the destination already seen (empty: nothing there), for
// instance in a listing of its folder; asks the destination nothing.
bool SeenFilesMatch(const platform::FileInfo& sourceInfo, const std::optional<platform::FileInfo>& destinationSeen,
                    const std::string& destination);

}  // namespace velunor
