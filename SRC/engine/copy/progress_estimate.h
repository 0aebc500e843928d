#pragma once
// How far a pass has come and how long it will still take, from its totals and
// what it has dealt with so far: what the copy dialog and velunor-cli show.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/copy_progress.h"

namespace velunor {

struct ProgressReading {
    bool totalsKnown = false;
    uint64_t totalFiles = 0;
    uint64_t totalBytes = 0;
    uint64_t filesDone = 0;  // copied, skipped or failed
    uint64_t bytesDone = 0;  // see CopyProgress::BytesDone
    double elapsedSeconds = 0;
};

struct ProgressEstimate {
    // Empty until the totals are known.
    std::optional<int> percent;
    // Empty until the totals are known and the pass has run long enough to tell.
    std::optional<uint64_t> secondsLeft;
};

// The reading of `progress` now, `elapsedSeconds` into its pass.
ProgressReading ReadProgress(const CopyProgress& progress, double elapsedSeconds);

// The percentage and the time left are of the same work: the bytes, and every file
// weighed as a fixed amount of data beside them, since on a network many small files
// cost their round trips far more than their bytes.
ProgressEstimate EstimateProgress(const ProgressReading& reading);

// "0:05", "12:34", "1:02:03": minutes and seconds, hours only when there are any.
std::string FormatDuration(int64_t seconds);

}  // namespace velunor
