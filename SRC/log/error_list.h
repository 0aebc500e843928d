#pragma once
// The error list: the third file of a run, beside the result and summary logs, with one
// line per item logged as failed: its path, what failed and why, separated by tabs so
// the lines paste into a spreadsheet as they are. UTF-8 and CR LF, as the result log; its
// first line is a header of the three columns behind a UTF-8 byte-order mark, by which
// spreadsheets tell UTF-8 from the local code page. A preview's list, and one of a pass of
// a repeating job, says so in lines of its own (no tab in them) before that header, as the
// result log does, so that a list read on its own is never taken for another run's.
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

// The lines before the first item: `leadLines` (no tab in any), then `headerLine` (from
// ErrorListHeaderLine), the byte-order mark moved to the front of the first line.
std::vector<std::string> ErrorListHeadLines(const std::vector<std::string>& leadLines,
                                            const std::string& headerLine);

// path, TAB, part, TAB, reason (no line end).
std::string ErrorListLine(std::string_view path, const ErrorNote& note);

// The first `maxLines` item lines of the error list at `path`, without their line ends
// and without the header and the lines before it; empty when there is no such file.
std::vector<std::string> ReadErrorListLines(const std::string& path, size_t maxLines);

// A line of the error list split into its three fields; a line without tabs is all path.
ErrorListEntry SplitErrorListLine(std::string_view line);

}  // namespace velunor
