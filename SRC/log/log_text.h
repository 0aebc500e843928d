#pragma once
// Text helpers for the log: column width of UTF-8 text, and the byte form a
// line takes in a log file.
#include <string>
#include <string_view>

namespace velunor {

// Columns the text takes in the log, counted as its readers see UTF-16 text:
// 1 for a code point up to U+00FF, 2 for any other code point of the basic
// plane, 4 for a code point above U+FFFF (a surrogate pair, 2 per half).
// A byte that is not part of valid UTF-8 counts as U+FFFD, so 2.
int DisplayWidth(std::string_view utf8);

// The text as it may stand inside one log line: valid UTF-8 is kept; each
// byte that is not part of valid UTF-8, and each CR or LF (which would break
// the line structure of the file), becomes U+FFFD.
std::string ToLogLineText(std::string_view utf8);

}  // namespace velunor
