#include "engine/copy/progress_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velunor {

namespace {

// What one file costs beside its bytes, as data: a few dozen round trips at LAN speed.
constexpr double kFileWeightBytes = 1024.0 * 1024.0;
// Before this much of the pass, a rate says more about its start than its course.
constexpr double kFirstEstimateSeconds = 3.0;

}  // namespace

ProgressReading ReadProgress(const CopyProgress& progress, double elapsedSeconds) {
    ProgressReading reading;
    reading.totalsKnown = progress.totalsKnown.load();
    reading.totalFiles = progress.totalFiles.load();
    reading.totalBytes = progress.totalBytes.load();
    reading.filesDone = progress.filesCopied.load() + progress.filesSkipped.load() + progress.filesFailed.load();
    reading.bytesDone = progress.BytesDone();
    reading.elapsedSeconds = elapsedSeconds;
    return reading;
}

ProgressEstimate EstimateProgress(const ProgressReading& reading) {
    ProgressEstimate estimate;
    if (!reading.totalsKnown) return estimate;
    // Files may grow or appear after they were counted: never past 100.
    const uint64_t filesDone = std::min(reading.filesDone, reading.totalFiles);
    const uint64_t bytesDone = std::min(reading.bytesDone, reading.totalBytes);
    // The percentage and the time left weigh the work alike, so they never tell two
    // stories: bytes alone said 99 % of a job of large and many small files while most
    // of its files were still ahead.
    const double whole = static_cast<double>(reading.totalBytes) +
                         static_cast<double>(reading.totalFiles) * kFileWeightBytes;
    const double done = static_cast<double>(bytesDone) + static_cast<double>(filesDone) * kFileWeightBytes;
    if (whole <= 0 || done >= whole) {
        estimate.percent = 100;
        estimate.secondsLeft = 0;
        return estimate;
    }
    estimate.percent = static_cast<int>(done * 100 / whole);
    if (done <= 0 || reading.elapsedSeconds < kFirstEstimateSeconds) return estimate;
    estimate.secondsLeft = static_cast<uint64_t>(std::ceil(reading.elapsedSeconds * (whole - done) / done));
    return estimate;
}

std::string FormatDuration(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    const int64_t secs = seconds % 60;
    char text[32];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(hours),
                      static_cast<long long>(minutes), static_cast<long long>(secs));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(secs));
    return text;
}

}  // namespace velunor
