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

std::vector<std::string> ErrorListHeadLines(const std::vector<std::string>& leadLines,
                                            const std::string& headerLine) {
    if (leadLines.empty()) return {headerLine};
    std::vector<std::string> lines;
    lines.push_back(std::string(kByteOrderMark) + leadLines.front());
    lines.insert(lines.end(), leadLines.begin() + 1, leadLines.end());
    std::string_view header = headerLine;
    if (header.starts_with(kByteOrderMark)) header.remove_prefix(kByteOrderMark.size());
    lines.emplace_back(header);
    return lines;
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
    // The head starts with the byte-order mark and ends with the column header, the
    // first of its lines with a tab; a list without the mark has no head.
    bool inHead = in.peek() == static_cast<unsigned char>(kByteOrderMark.front());
    while (lines.size() < maxLines && std::getline(in, line)) {
        if (inHead) {
            inHead = line.find('\t') == std::string::npos;
            continue;
        }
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
