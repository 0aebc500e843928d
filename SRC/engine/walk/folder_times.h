#pragma once
// Folder dates: once everything in a destination folder is done, the folder gets its
// source folder's times. Copying into a folder moves its last-write time, so this comes
// after the last write into it; a later pass writes them again only where they differ.
#include <optional>
#include <string>

#include "engine/base/copy_options.h"
#include "platform/file_system.h"

namespace velunor {

// What the walk knows of one folder pair when the folder's contents are done.
struct FolderTimesKnown {
    // The source folder as a listing showed it; empty: it is asked.
    std::optional<platform::FileInfo> source;
    // The destination folder as its parent's listing showed it, before this pass wrote
    // anything into it.
    platform::DestinationState destination;
    // The destination folder was made in this pass.
    bool created = false;
    // Something may have been written into the destination folder in this pass (a copy,
    // a subfolder made, a removal): what the parent's listing said of its times is past.
    bool contentsWritten = false;
};

enum class FolderTimesResult { Unchanged, Set, Failed };

struct FolderTimesOutcome {
    FolderTimesResult result = FolderTimesResult::Unchanged;
    // The platform's code of a failure.
    platform::ErrorCode failure = platform::kSuccess;
};

// True when a destination folder's times need no write: its last-write time equals the
// source's at `precision` (100 ns units). The last-access time moves whenever the
// folder is listed, and not every server keeps a creation time that was written: with
// either one compared, every pass would find a difference and a repeat would not end.
bool FolderTimesMatch(const platform::FileTimes& source, const platform::FileTimes& destination,
                      platform::FileTime precision);

// Gives `destFolder` the last-write and last-access times of `sourceFolder`, and its
// creation time where the destination can be given one, unless they match already. A
// preview writes nothing and reports Unchanged.
FolderTimesOutcome CarryFolderTimes(const CopyOptions& options, const std::string& sourceFolder,
                                    const std::string& destFolder, const FolderTimesKnown& known);

}  // namespace velunor
