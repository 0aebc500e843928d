#pragma once
// A one-line progress display on a terminal: share, files dealt with, bytes, rate,
// and once the sources are counted, how far the pass has come and the time left.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/copy/progress_estimate.h"

namespace velunor::cli {

class ProgressDisplay {
public:
    // Draws only when `stream` is a terminal.
    explicit ProgressDisplay(std::FILE* stream);
    void SetShare(const std::string& share);
    // Redraws at most four times a second unless `force`. `progress` gives the
    // totals and what has been dealt with (may be null: no totals are shown).
    void Update(uint64_t files, uint64_t bytes, const CopyProgress* progress, bool force = false);
    // Ends the line so later messages start on their own.
    void Finish();

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    std::string share_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_{};
};

std::string FormatBytes(uint64_t bytes);

// The display's line: "SHARE  12 files  3.0 MiB  1.5 MiB/s  total: counting" before
// the totals are known, "...  45% of 1200 files, 6.6 MiB  0:12 left" after.
std::string ProgressLine(const std::string& share, uint64_t files, uint64_t bytes, uint64_t rate,
                         const ProgressReading* reading);

}  // namespace velunor::cli
