#include "cli/progress_display.h"

#include <unistd.h>

#include <optional>

namespace velunor::cli {

std::string FormatBytes(uint64_t bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1024.0 && unit < 4) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

ProgressDisplay::ProgressDisplay(std::FILE* stream)
    : stream_(stream), enabled_(::isatty(::fileno(stream)) == 1), start_(std::chrono::steady_clock::now()) {}

void ProgressDisplay::SetShare(const std::string& share) { share_ = share; }

void ProgressDisplay::Update(uint64_t files, uint64_t bytes, const CopyProgress* progress, bool force) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(250)) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    uint64_t rate = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(bytes) / seconds) : 0;
    std::optional<ProgressReading> reading;
    if (progress) reading = ReadProgress(*progress, seconds);
    std::fprintf(stream_, "\r\033[K%s", ProgressLine(share_, files, bytes, rate, reading ? &*reading : nullptr).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

std::string ProgressLine(const std::string& share, uint64_t files, uint64_t bytes, uint64_t rate,
                         const ProgressReading* reading) {
    std::string line = share + "  " + std::to_string(files) + " files  " + FormatBytes(bytes) + "  " +
                       FormatBytes(rate) + "/s";
    if (!reading) return line;
    const ProgressEstimate estimate = EstimateProgress(*reading);
    if (!estimate.percent) return line + "  total: counting";
    line += "  " + std::to_string(*estimate.percent) + "% of " + std::to_string(reading->totalFiles) + " files, " +
            FormatBytes(reading->totalBytes);
    line += estimate.secondsLeft ? "  " + FormatDuration(static_cast<int64_t>(*estimate.secondsLeft)) + " left"
                                 : std::string("  time left: estimating");
    return line;
}

void ProgressDisplay::Finish() {
    if (enabled_ && drawn_) std::fputc('\n', stream_);
    drawn_ = false;
}

}  // namespace velunor::cli
