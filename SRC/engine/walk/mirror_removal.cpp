#include "engine/walk/mirror_removal.h"

#include <vector>

#include "engine/base/copy_types.h"
#include "engine/copy/failure_reasons.h"
#include "engine/base/path_forms.h"
#include "engine/walk/whole_listing.h"
#include "log/log_vocabulary.h"
#include "platform/services.h"
#include "platform/side_names.h"

namespace velunor {

namespace {

// As the destination listing's own limit: a folder beyond it is not removed.
constexpr size_t kMaxEntries = 200000;


bool IsFolder(const platform::FileInfo& info) {
    // A link is removed as itself, never entered.
    return (info.attributes & platform::kAttrDirectory) && !(info.attributes & platform::kAttrReparsePoint);
}

// Entries a mirror never touches, whatever the source says.
bool Kept(const MirrorSinks& sinks, const std::string& folderBelowShare, const std::string& name) {
    // "." and "..", and what no server should hand out as a name, are never a path to remove.
    if (!IsSafeEntryName(name)) return true;
    // The side files of copies in flight, leftovers that copies clean up, the run's claim.
    if (platform::LooksLikeSideName(name)) return true;
    return sinks.excluded && sinks.excluded(folderBelowShare, name);
}

void LogLater(const MirrorSinks& sinks, int category, int status, std::string display, ErrorNote note = {}) {
    sinks.pipeline.Then([&sinks, category, status, display = std::move(display), note = std::move(note)] {
        sinks.log.LogItem(category, status, display, "", note);
        if (status == StatusRemoved && sinks.progress)
            ++(category == CategoryFolder ? sinks.progress->foldersRemoved : sinks.progress->filesRemoved);
    });
}

// Removes one file, link or (by then empty) folder; logs what became of it.
WalkResult RemoveOne(const MirrorSinks& sinks, const std::string& path, const platform::FileInfo& info) {
    const bool folder = IsFolder(info);
    const int category = folder ? CategoryFolder : CategoryFile;
    *sinks.differencesFound = 1;
    if (sinks.budget.Spent()) {
        LogLater(sinks, category, StatusError, ToDisplayPath(path), RemovalLimitReached(sinks.budget.limit));
        return WalkFailure;
    }
    platform::ErrorCode rc = platform::kSuccess;
    if (!sinks.preview) {
        auto& files = platform::Files();
        if (folder) {
            rc = files.RemoveFolder(path);
        } else {
            // A read-only file the source no longer has goes too: the attribute guards it
            // against users, not against the mirror that was asked for.
            // When the attribute cannot be cleared, the removal says why.
            if (info.attributes & platform::kAttrReadOnly)
                (void)files.SetAttributes(path, info.attributes & ~platform::kAttrReadOnly);
            rc = files.RemoveFile(path);
        }
    }
    if (rc != platform::kSuccess) {
        LogLater(sinks, category, StatusError, ToDisplayPath(path), RemovalFailure(rc));
        return WalkFailure;
    }
    ++sinks.budget.made;
    LogLater(sinks, category, StatusRemoved, ToDisplayPath(path));
    return WalkSuccess;
}

// `gone` says whether the entry no longer exists (in a preview: would not).
WalkResult RemoveEntry(const MirrorSinks& sinks, const std::string& path, const std::string& pathBelowShare,
                const platform::FileInfo& info, bool& gone);

// Empties the folder `path` (deepest first); `whole` says whether nothing is left in it.
WalkResult EmptyFolder(const MirrorSinks& sinks, const std::string& path, const std::string& pathBelowShare, bool& whole) {
    whole = false;
    std::vector<platform::DirEntry> entries;
    if (const platform::ErrorCode rc = ReadWholeListing(path, kMaxEntries, entries); rc != platform::kSuccess) {
        *sinks.differencesFound = 1;
        LogLater(sinks, CategoryFolder, StatusError, ToDisplayPath(path), RemovalFailure(rc));
        return WalkFailure;
    }
    WalkResult state = WalkSuccess;
    bool allGone = true;
    for (const platform::DirEntry& entry : entries) {
        const std::string below = JoinPath(pathBelowShare, entry.name);
        if (Kept(sinks, pathBelowShare, entry.name)) {
            allGone = false;
            continue;
        }
        bool gone = false;
        MergeWalkResult(state, RemoveEntry(sinks, JoinPath(path, entry.name), below, entry.info, gone));
        allGone = allGone && gone;
        if (state == WalkCancelled) return state;
    }
    whole = allGone;
    return state;
}

WalkResult RemoveEntry(const MirrorSinks& sinks, const std::string& path, const std::string& pathBelowShare,
                const platform::FileInfo& info, bool& gone) {
    gone = false;
    if (sinks.stopRequested()) return WalkCancelled;
    if (IsFolder(info) && !sinks.budget.Spent()) {
        bool whole = false;
        const WalkResult emptied = EmptyFolder(sinks, path, pathBelowShare, whole);
        // What had to stay keeps its folder: an excluded name, a side file, a failure.
        if (emptied != WalkSuccess || !whole) return emptied;
        if (sinks.stopRequested()) return WalkCancelled;
    }
    const WalkResult removed = RemoveOne(sinks, path, info);
    gone = removed == WalkSuccess;
    return removed;
}

}  // namespace

bool HoldsMirroredEntries(const MirrorSinks& sinks, const std::string& pathBelowShare,
                          const DestinationListing& destination) {
    for (const platform::DirEntry& entry : destination.Entries())
        if (!Kept(sinks, pathBelowShare, entry.name)) return true;
    return false;
}

WalkResult RemoveWhatTheSourceLacks(const MirrorSinks& sinks, const std::string& destFolder, const std::string& pathBelowShare,
                             const DestinationListing& destination, const std::unordered_set<std::string>& sourceKeys) {
    WalkResult state = WalkSuccess;
    for (const platform::DirEntry& entry : destination.Entries()) {
        if (sourceKeys.count(destination.Key(entry.name)) != 0) continue;
        if (Kept(sinks, pathBelowShare, entry.name)) continue;
        bool gone = false;
        MergeWalkResult(state, RemoveEntry(sinks, JoinPath(destFolder, entry.name), JoinPath(pathBelowShare, entry.name),
                                 entry.info, gone));
        if (state == WalkCancelled) break;
    }
    return state;
}

}  // namespace velunor
