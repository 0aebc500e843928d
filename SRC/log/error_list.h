#pragma once
// The error list: the third file of a run, beside the result and summary logs, with one
// line per item logged as failed: its path, what failed and why, separated by tabs so
// the lines paste into a spreadsheet as they are. UTF-8 and CR LF, as the result log; its
// first line is a header of the three columns behind a UTF-8 byte-order mark, by which
// spreadsheets tell UTF-8 from the local code page.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velunor {

// What failed for one item and why, in the user's words.
struct ErrorNote {
    std::string part;
    std::string reason;
};

struct ErrorListEntry {
    std::string path;
    std::string part;
    std::string reason;
};

// The byte-order mark and the column headings, tab-separated (no line end).
std::string ErrorListHeaderLine(const std::vector<std::string>& headings);

// path, TAB, part, TAB, reason (no line end).
std::string ErrorListLine(std::string_view path, const ErrorNote& note);

// The first `maxLines` item lines of the error list at `path`, without their line ends
// and without the header; empty when there is no such file.
std::vector<std::string> ReadErrorListLines(const std::string& path, size_t maxLines);

// A line of the error list split into its three fields; a line without tabs is all path.
ErrorListEntry SplitErrorListLine(std::string_view line);

}  // namespace velunor
