#include "engine/base/tree_count.h"

#include <algorithm>
#include <vector>

#include "engine/base/path_forms.h"
#include "platform/services.h"

namespace velunor {

namespace {

bool Stopped(const CancelFlag* cancel) { return cancel && cancel->load() != 0; }

}  // namespace

bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report) {
    return CountTree(root, cancel, count, report, nullptr);
}

bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report,
               const NamePatterns* excludes) {
    // Folders still to list, deepest last: memory grows with the tree's breadth
    // along one path, never with its size.
    std::vector<std::string> pending{root};
    platform::FileSystem& files = platform::Files();
    while (!pending.empty()) {
        if (Stopped(cancel)) return false;
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        platform::ErrorCode error = platform::kSuccess;
        auto listing = files.OpenListing(folder, error);
        if (!listing) {
            ++count.foldersNotListed;
            continue;
        }
        ++count.folders;
        const size_t below = pending.size();
        // The folder below the share, as the walk spells it: "" at the root, else "\dir".
        const std::string_view relative = std::string_view(folder).substr(std::min(root.size(), folder.size()));
        platform::DirEntry entry;
        while ((error = listing->Next(entry)) == platform::kSuccess) {
            if (entry.name == "." || entry.name == "..") continue;
            if ((entry.info.attributes & platform::kAttrReparsePoint) != 0) continue;
            if (excludes && excludes->ExcludesEntry(relative, entry.name)) continue;
            if (entry.IsDirectory()) {
                pending.push_back(JoinPath(folder, entry.name));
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
