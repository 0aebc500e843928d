#pragma once
// The names of one run's log files. Two runs that start in the same minute must never
// write into the same files, also when they run in two processes at once.
#include <string>

namespace velunor {

// What follows the base name in each of a run's files.
inline constexpr const char* kResultLogSuffix = ".log";
inline constexpr const char* kSummaryLogSuffix = "_summary.log";
inline constexpr const char* kErrorListSuffix = "_errors.log";
inline constexpr const char* kVerifyLogSuffix = "_verify.log";

// The first of `base`, `base`_2, `base`_3, … that no earlier run's log file holds,
// claimed by creating its result log (empty, exclusively). Something other than a regular
// file standing at a name (a folder, a device) does not take it: the run then loses its lines
// there, as it would with any unwritable log. When the folder refuses new files the
// name is `base`.
std::string ClaimLogBaseName(const std::string& base);

// The first of `base``suffix`, `base`_2`suffix`, … that no file holds, claimed by creating
// it (empty, exclusively): for a log that is a run of its own, such as a verify log. When
// no file can be made, the first name.
std::string ClaimLogFile(const std::string& base, const std::string& suffix);

// The file name of a log's path: what a later pass's log names the first one by.
std::string FileNameOf(const std::string& path);

}  // namespace velunor
