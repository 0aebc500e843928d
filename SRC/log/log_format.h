#pragma once
// How the pieces of the two log files are written: file names, times,
// processing time and the line kinds. Pure functions of their arguments
// (local time follows the process's time zone, TZ).
#include <string>
#include <string_view>

#include "log/log_time.h"

namespace velunor {

// The fifty hyphens that separate the blocks of the result log.
inline constexpr std::string_view kRuleLine = "--------------------------------------------------";

// The log folder with every trailing "/" removed. A folder made of slashes
// only is the root folder and stays "/".
std::string TrimLogFolder(std::string folder);

// YYYYMMDDhhmm of the time in local time (year unpadded, the rest two digits).
std::string RunStamp(LogTime time);

// Folder (already trimmed), "/", stem, "_", run stamp. An empty folder gives
// the name alone, relative to the current directory; the root folder gives
// "/" and the name.
std::string LogBaseName(std::string_view folder, std::string_view stem, LogTime start);

// The time in local time, formatted with a strftime pattern.
std::string FormatLocalTime(const std::string& pattern, LogTime time);

// end - start as hours:minutes:seconds, each a signed number zero-padded to
// two characters; hours are unbounded. Fields of a negative difference keep
// its sign: -65 seconds is "00:-1:-5".
std::string FormatProcessingTime(LogTime start, LogTime end);

// label, spaces up to `width` columns, " : ", value (no line end).
std::string LabelLine(std::string_view label, int width, std::string_view value);

// item word, " : ", path (no line end). The item words carry their own padding.
std::string ItemLine(std::string_view word, std::string_view path);

}  // namespace velunor
