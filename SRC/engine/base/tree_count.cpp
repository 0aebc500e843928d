#include "engine/base/tree_count.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/base/folder_pairing.h"
#include "engine/base/path_forms.h"
#include "platform/services.h"

namespace velunor {

namespace {

bool Stopped(const CancelFlag* cancel) { return cancel && cancel->load() != 0; }

struct PendingFolder {
    std::string path;
    // The folder and those above it, for the loop check of its subfolders.
    FolderAncestry ancestry;
};

}  // namespace

bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report) {
    return CountTree(root, cancel, count, report, CountRules{});
}

bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report,
               const CountRules& rules) {
    platform::FileSystem& files = platform::Files();
    // The root is in the chain too, so that a link back to it is never entered.
    platform::FileInfo rootInfo;
    const FolderAncestry top =
        files.GetInfo(root, rootInfo) == platform::kSuccess ? FolderAncestry().Below(rootInfo.fileId) : FolderAncestry();
    // Folders still to list, deepest last: memory grows with the tree's breadth
    // along one path, never with its size.
    std::vector<PendingFolder> pending{{root, top}};
    while (!pending.empty()) {
        if (Stopped(cancel)) return false;
        const PendingFolder folder = std::move(pending.back());
        pending.pop_back();
        platform::ErrorCode error = platform::kSuccess;
        auto listing = files.OpenListing(folder.path, error);
        if (!listing) {
            ++count.foldersNotListed;
            continue;
        }
        ++count.folders;
        const size_t below = pending.size();
        // The folder below the share, as the walk spells it: "" at the root, else "\dir".
        FolderPairing pairing({.namesIgnoreCase = rules.namesIgnoreCase,
                               .ancestry = folder.ancestry,
                               .excludes = rules.excludes,
                               .folderBelowShare = folder.path.substr(std::min(root.size(), folder.path.size()))},
                              nullptr);
        platform::DirEntry entry;
        while ((error = listing->Next(entry)) == platform::kSuccess) {
            if (IsSelfOrParent(entry.name) || !pairing.Pair(entry).Taken()) continue;
            // A link is never followed: what it points to is no part of the count.
            if ((entry.info.attributes & platform::kAttrReparsePoint) != 0) continue;
            if (entry.IsDirectory()) {
                pending.push_back({JoinPath(folder.path, entry.name), folder.ancestry.Below(entry.info.fileId)});
            } else {
                ++count.files;
                count.bytes += entry.info.size;
            }
        }
        if (error != platform::kNoMoreFiles) ++count.foldersNotListed;
        // Listed subfolders are taken in listing order, as the copy walks them.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(below), pending.end());
        if (report) report(count);
    }
    return true;
}

}  // namespace velunor
