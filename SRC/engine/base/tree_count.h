#pragma once
// Counts what a tree holds (files and their bytes) without copying: the totals a
// progress display needs for a percentage and a time left.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/copy_types.h"
#include "engine/base/name_patterns.h"

namespace velunor {

struct TreeCount {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t folders = 0;
    // Folders that could not be listed: the counts are "at least".
    uint64_t foldersNotListed = 0;
};

// Called now and then while counting, with the counts so far.
using TreeCountReport = std::function<void(const TreeCount& soFar)>;

// What a count leaves out besides links, as the copy leaves it out.
struct CountRules {
    // The names the job leaves out (null: none): an excluded file is not counted, an
    // excluded folder not entered. The paths of the patterns are below the root.
    const NamePatterns* excludes = nullptr;
    // Whether the destination compares names without regard to case (a share): of
    // names that differ only in case, only the first is taken there.
    bool namesIgnoreCase = false;
};

// Adds to `count` the files and bytes below `root` (engine form, a share's root), depth
// first, taking what the copy takes: an entry it refuses (a bad name, a case twin, a
// folder that is a link or loops back up the tree) is not counted and not entered, and
// no link is followed. `report`
// (may be empty) is called after every folder. False when `cancel` (may be null) stopped it.
bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report);
bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report,
               const CountRules& rules);

}  // namespace velunor
