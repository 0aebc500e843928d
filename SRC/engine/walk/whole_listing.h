#pragma once
// A folder's entries read to the end, or nothing: for the places that decide from
// the whole of a folder and must not take half a listing for all of it.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/file_system.h"

namespace velunor {

// The entries of `folder` through the installed file system, "." and ".." left
// out: kSuccess with all of them in `out`, or the code that ended the listing
// early (kGenericFailure beyond `maxEntries`) with `out` empty.
platform::ErrorCode ReadWholeListing(const std::string& folder, size_t maxEntries,
                                     std::vector<platform::DirEntry>& out);

}  // namespace velunor
