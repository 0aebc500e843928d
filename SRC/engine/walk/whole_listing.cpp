/*
 * Collects one folder's entries from the installed file system and hands them over only when the
 * listing ran to its natural end, so an error or too many entries leaves the vector empty.
 */
#include "engine/walk/whole_listing.h"

#include "platform/services.h"

namespace velunor {

platform::ErrorCode ReadWholeListing(const std::string& folder, size_t maxEntries,
                                     std::vector<platform::DirEntry>& out) {
    out.clear();
    platform::ErrorCode rc = platform::kSuccess;
    auto listing = platform::Files().OpenListing(folder, rc);
    if (!listing) return rc == platform::kSuccess ? platform::kGenericFailure : rc;
    platform::DirEntry entry;
    while ((rc = listing->Next(entry)) == platform::kSuccess) {
        if (entry.name == "." || entry.name == "..") continue;
        // Tested before the push, so a folder with exactly maxEntries entries still succeeds and
        // only one more fails it.
        if (out.size() == maxEntries) {
            rc = platform::kGenericFailure;
            break;
        }
        out.push_back(std::move(entry));
    }
    if (rc == platform::kNoMoreFiles) return platform::kSuccess;
    out.clear();
    return rc == platform::kSuccess ? platform::kGenericFailure : rc;
}

}  // namespace velunor
