#include "log/log_format.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "log/log_text.h"

namespace velunor {

namespace {

bool ToLocalTime(LogTime time, std::tm& out) {
    const auto t = static_cast<std::time_t>(time);
    return localtime_r(&t, &out) != nullptr;
}

}  // namespace

std::string TrimLogFolder(std::string folder) {
    // Stop at one character: stripping the root folder's "/" would turn it
    // into the current directory.
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string RunStamp(LogTime time) {
    std::tm tm{};
    if (!ToLocalTime(time, tm)) return "000000000000";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min);
    return buffer;
}

std::string LogBaseName(std::string_view folder, std::string_view stem, LogTime start) {
    std::string name;
    if (!folder.empty()) {
        name.append(folder);
        if (folder != "/") name += '/';
    }
    name.append(stem);
    name += '_';
    name += RunStamp(start);
    return name;
}

std::string FormatLocalTime(const std::string& pattern, LogTime time) {
    std::tm tm{};
    if (pattern.empty() || !ToLocalTime(time, tm)) return {};
    // strftime reports both "too small" and "empty result" as 0; grow a few
    // times and give up on a pattern that yields nothing.
    for (std::size_t size = 128; size <= 8192; size *= 4) {
        std::string out(size, '\0');
        const std::size_t n = std::strftime(out.data(), out.size(), pattern.c_str(), &tm);
        if (n > 0) {
            out.resize(n);
            return out;
        }
    }
    return {};
}

std::string FormatProcessingTime(LogTime start, LogTime end) {
    const std::int64_t d = end - start;
    const std::int64_t hours = d / 3600;  // C++ division truncates toward zero
    const std::int64_t rest = d % 3600;   // and the remainder keeps the sign of d
    const std::int64_t minutes = rest / 60;
    const std::int64_t seconds = rest % 60;
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes,
                  seconds);
    return buffer;
}

std::string LabelLine(std::string_view label, int width, std::string_view value) {
    std::string line(label);
    const int padding = width - DisplayWidth(label);
    if (padding > 0) line.append(static_cast<std::size_t>(padding), ' ');
    line += " : ";
    line.append(value);
    return line;
}

std::string ItemLine(std::string_view word, std::string_view path) {
    std::string line(word);
    line += " : ";
    line.append(path);
    return line;
}

}  // namespace velunor
