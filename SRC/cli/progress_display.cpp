#include "cli/progress_display.h"

#include <unistd.h>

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

void ProgressDisplay::Update(uint64_t files, uint64_t bytes, bool force) {
    if (!enabled_) return;
    auto now = std::chrono::steady_clock::now();
    if (!force && drawn_ && now - lastDraw_ < std::chrono::milliseconds(250)) return;
    lastDraw_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    uint64_t rate = seconds > 0 ? static_cast<uint64_t>(static_cast<double>(bytes) / seconds) : 0;
    std::fprintf(stream_, "\r\033[K%s  %llu files  %s  %s/s", share_.c_str(),
                 static_cast<unsigned long long>(files), FormatBytes(bytes).c_str(), FormatBytes(rate).c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void ProgressDisplay::Finish() {
    if (enabled_ && drawn_) std::fputc('\n', stream_);
    drawn_ = false;
}

}  // namespace velunor::cli
