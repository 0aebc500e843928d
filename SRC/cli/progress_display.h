#pragma once
// A one-line progress display on a terminal: share, files dealt with, bytes, rate.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace velunor::cli {

class ProgressDisplay {
public:
    // Draws only when `stream` is a terminal.
    explicit ProgressDisplay(std::FILE* stream);
    void SetShare(const std::string& share);
    // Redraws at most four times a second unless `force`.
    void Update(uint64_t files, uint64_t bytes, bool force = false);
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

}  // namespace velunor::cli
