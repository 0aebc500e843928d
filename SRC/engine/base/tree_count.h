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

// Adds to `count` the files and bytes below `root` (engine form), depth first; links
// are not followed, as the copy never enters them. `report` (may be empty) is called
// after every folder. False when `cancel` (may be null) stopped it.
bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report);
// The same, without what `excludes` leaves out (null: nothing), as the copy leaves it
// out: an excluded file is not counted, an excluded folder not entered. `root` is a
// share's root, which the paths of the patterns are below.
bool CountTree(const std::string& root, const CancelFlag* cancel, TreeCount& count, const TreeCountReport& report,
               const NamePatterns* excludes);

}  // namespace velunor
