/*
 * Compares a folder pair's last-write times and writes the source's times to the destination only
 * when needed. Source times come from the caller's listing or, without one, from the file system;
 * failing to read them ends the call before any write.
 */
#include "engine/walk/folder_times.h"

#include <algorithm>

#include "platform/services.h"

namespace velunor {

bool FolderTimesMatch(const platform::FileTimes& source, const platform::FileTimes& destination,
                      platform::FileTime precision) {
    // A precision of zero or less becomes 1, which keeps the divisions below valid.
    precision = std::max<platform::FileTime>(1, precision);
    // Whole-number division drops what is finer than the precision: at 20000000, times 40000000
    // and 50000000 both give 2 and match.
    return source.lastWrite / precision == destination.lastWrite / precision;
}

FolderTimesOutcome CarryFolderTimes(const CopyOptions& options, const std::string& sourceFolder,
                                    const std::string& destFolder, const FolderTimesKnown& known) {
    FolderTimesOutcome outcome;
    if (options.preview) return outcome;
    auto& files = platform::Files();
    platform::FileInfo source;
    if (known.source) {
        source = *known.source;
    } else if (const platform::ErrorCode read = files.GetInfo(sourceFolder, source); read != platform::kSuccess) {
        outcome.result = FolderTimesResult::Failed;
        outcome.failure = read;
        return outcome;
    }
    // A folder made in this pass has times of now; one written into has moved on from
    // what its parent's listing said, so it is looked at again.
    if (!known.created) {
        // Stays empty when the destination cannot be read; the times are then written without a
        // comparison, and only a failure of that write is reported.
        std::optional<platform::FileTimes> there;
        if (!known.contentsWritten && known.destination.Known() && known.destination.File()) {
            there = known.destination.File()->times;
        } else {
            platform::FileInfo looked;
            if (files.GetInfo(destFolder, looked) == platform::kSuccess) there = looked.times;
        }
        // The coarser side decides, since it cannot hold the finer side's digits: 1 and 20000000
        // compare at 20000000.
        const platform::FileTime precision =
            std::max(files.TimePrecision(sourceFolder), files.TimePrecision(destFolder));
        if (there && FolderTimesMatch(source.times, *there, precision)) return outcome;
    }
    if (const platform::ErrorCode set = files.SetTimes(destFolder, source.times); set != platform::kSuccess) {
        outcome.result = FolderTimesResult::Failed;
        outcome.failure = set;
        return outcome;
    }
    outcome.result = FolderTimesResult::Set;
    return outcome;
}

}  // namespace velunor
