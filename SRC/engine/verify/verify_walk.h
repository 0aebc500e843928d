#pragma once
// Verify: compares a share's tree with its copy without copying anything, so an
// administrator can show that the destination holds what the source holds.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/copy_types.h"
#include "engine/base/name_patterns.h"

namespace velunor {

struct RunContext;

enum class VerifyKind {
    // Differences: the copy is not (or no longer) what the source holds.
    MissingAtDestination,
    OnlyAtDestination,  // deleted at the source since, or never there
    TypeDiffers,        // a file on one side, a folder on the other
    SizeDiffers,
    TimeDiffers,        // last-write time, at the precision the destination holds
    ContentDiffers,     // same size and time, other bytes
    Unreadable,         // a side could not be listed or read: nothing is proved
    // Entries the copy refuses by design: no copy would ever make them match.
    CaseTwin,
    FolderLoop,
    Link,
    UnsafeName,
};

bool IsDifference(VerifyKind kind);
// The verify log's word for a finding (a string number).
int VerifyWordId(VerifyKind kind);

struct VerifyFinding {
    VerifyKind kind;
    std::string path;  // as the log shows it: the source's path, the destination's for OnlyAtDestination
};

struct VerifyCounts {
    uint64_t filesCompared = 0;
    uint64_t foldersCompared = 0;
    uint64_t differences = 0;
    uint64_t excluded = 0;
    // Source entries the job's patterns leave out, neither compared nor counted
    // above (an excluded folder's contents are not looked at).
    uint64_t leftOut = 0;
    uint64_t bytesRead = 0;  // content read by --verify-content, both sides
    bool stopped = false;
};

using VerifySink = std::function<void(const VerifyFinding&)>;

struct VerifySettings {
    // Files whose size and time agree are read on both sides and compared by a hash.
    bool compareContent = false;
    // Files read at once, each by a file worker as a copy's files are (see
    // CopyPipeline); 1 reads one file after another.
    int parallel = 1;
    // When set, counts the files compared as the walk goes, for a progress display.
    std::atomic<uint64_t>* filesSeen = nullptr;
    // The names the copy leaves out (null: none): skipped on both sides, so an
    // excluded entry at the destination alone is no difference.
    const NamePatterns* excludes = nullptr;
    // Where the files are read and what watches the reads (null: as for users).
    const RunContext* context = nullptr;
};

// Compares the folder `sourceRoot` (a share's root, which the patterns' paths are
// below) with `destinationRoot` (engine form), and all
// below, calling `sink` on the calling thread for every finding in walk order (depth
// first, each folder's entries in listing order, then what only the destination
// holds), however many files are read at once. `cancel` (may be null) stops the walk.
void VerifyTree(const std::string& sourceRoot, const std::string& destinationRoot, const VerifySettings& settings,
                CancelFlag* cancel, const VerifySink& sink, VerifyCounts& counts);

}  // namespace velunor
