#include "log/error_list.h"

#include <fstream>
#include <utility>

namespace velunor {

namespace {
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace

std::string ErrorListHeaderLine(const std::vector<std::string>& headings) {
    std::string line(kByteOrderMark);
    for (size_t i = 0; i < headings.size(); ++i) {
        if (i > 0) line += '\t';
        line += headings[i];
    }
    return line;
}

std::string ErrorListLine(std::string_view path, const ErrorNote& note) {
    std::string line(path);
    line += '\t';
    line += note.part;
    line += '\t';
    line += note.reason;
    return line;
}

std::vector<std::string> ReadErrorListLines(const std::string& path, size_t maxLines) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool first = true;
    while (lines.size() < maxLines && std::getline(in, line)) {
        // The header starts with the byte-order mark; a list without one has no header.
        if (std::exchange(first, false) && line.starts_with(kByteOrderMark)) continue;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

ErrorListEntry SplitErrorListLine(std::string_view line) {
    ErrorListEntry entry;
    const size_t first = line.find('\t');
    entry.path = std::string(line.substr(0, first));
    if (first == std::string_view::npos) return entry;
    const size_t second = line.find('\t', first + 1);
    entry.part = std::string(line.substr(first + 1, second == std::string_view::npos ? second : second - first - 1));
    if (second != std::string_view::npos) entry.reason = std::string(line.substr(second + 1));
    return entry;
}

}  // namespace velunor
