/*
 * Decides from size and last-write time, never from contents, whether a destination already
 * matches its source. The overloads feed one another: each looks up what its caller does not yet
 * know, and SeenFilesMatch makes the comparison.
 */
#include "engine/copy/files_match.h"

#include <algorithm>

#include "platform/services.h"

namespace velunor {

namespace {

bool IsFile(const platform::FileInfo& info) {
    return (info.attributes & platform::kAttrDirectory) == 0;
}

}  // namespace

bool FilesMatch(const platform::FileInfo& sourceInfo, const std::string& destination) {
    // Starts unknown, so the destination is looked at on every call and the finding is dropped
    // afterwards.
    platform::DestinationState unknown;
    return FilesMatch(sourceInfo, destination, unknown);
}

bool FilesMatch(const platform::FileInfo& sourceInfo, const std::string& destination,
                platform::DestinationState& destinationState) {
    if (!destinationState.Known()) {
        platform::FileInfo destInfo;
        // Any failed look is stored as absent, which also makes the state known: a later call with
        // it does not ask again.
        destinationState = platform::Files().GetInfo(destination, destInfo) == platform::kSuccess
                               ? platform::DestinationState::Present(destInfo)
                               : platform::DestinationState::Absent();
    }
    return SeenFilesMatch(sourceInfo, destinationState.File(), destination);
}

bool SeenFilesMatch(const platform::FileInfo& sourceInfo, const std::optional<platform::FileInfo>& destinationSeen,
                    const std::string& destination) {
    auto& files = platform::Files();
    if (!destinationSeen) return false;
    const platform::FileInfo& destInfo = *destinationSeen;
    if (!IsFile(sourceInfo) || !IsFile(destInfo)) return false;
    if (sourceInfo.size != destInfo.size) return false;
    // A destination that cannot hold 100 ns ticks got the source's time cut to
    // what it can hold: compare at that precision, or every pass copies again.
    platform::FileTime precision = std::max<platform::FileTime>(1, files.TimePrecision(destination));
    // Whole-number division drops what the destination cannot hold. At a precision of 20,000,000
    // ticks, 50,000,000 and 40,000,000 both give 2 and match. The minimum of 1 above prevents
    // division by zero.
    return sourceInfo.times.lastWrite / precision == destInfo.times.lastWrite / precision;
}

bool FilesMatch(const std::string& source, const std::string& destination) {
    platform::FileInfo sourceInfo;
    // An unreadable source counts as different, so CopyOneFile goes on to the copy or preview
    // rather than skipping the file.
    if (platform::Files().GetInfo(source, sourceInfo) != platform::kSuccess) return false;
    return FilesMatch(sourceInfo, destination);
}

}  // namespace velunor
