#pragma once
// The mirror's half of a folder's walk: removing from the destination folder what the
// source folder no longer has, once both were listed whole. What is removed is only ever
// what a complete source listing proves gone; a folder goes with everything in it,
// deepest first, and every removal (or the one it would be, in a preview) is logged.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "engine/copy/copy_pipeline.h"
#include "engine/base/copy_progress.h"
#include "engine/base/copy_types.h"
#include "engine/walk/destination_listing.h"
#include "log/log_file.h"

namespace velunor {

// How many removals a run may still make: the run's --max-delete.
struct RemovalBudget {
    int64_t limit = -1;  // -1: no limit
    int64_t made = 0;
    bool Spent() const { return limit >= 0 && made >= limit; }
};

// What a folder's removals read and report to.
struct MirrorSinks {
    CopyPipeline& pipeline;  // logs in walk order
    LogFile& log;
    CopyProgress* progress;  // may be null
    int32_t* differencesFound;
    RemovalBudget& budget;
    bool preview;            // log what would go, remove nothing
    std::function<bool()> stopRequested;
    // An entry the job leaves out, by its folder's path below the share and its name:
    // never removed.
    std::function<bool(const std::string& folderBelowShare, const std::string& name)> excluded;
};

// Removes, from `destFolder` as `destination` listed it whole, every entry whose key
// (destination.Key of its name) is not in `sourceKeys`, except side files of copies and
// excluded names. `pathBelowShare` is the folder's path below the source share ("" at its
// root, "\" between parts). Returns the folder's outcome: a removal that failed or was over the
// limit is a failure, a stop asked for ends the removals at once.
WalkResult RemoveWhatTheSourceLacks(const MirrorSinks& sinks, const std::string& destFolder, const std::string& pathBelowShare,
                             const DestinationListing& destination, const std::unordered_set<std::string>& sourceKeys);

// True when the destination folder holds something a mirror would consider: an empty
// source share root over such a folder is never mirrored.
bool HoldsMirroredEntries(const MirrorSinks& sinks, const std::string& pathBelowShare,
                          const DestinationListing& destination);

}  // namespace velunor
