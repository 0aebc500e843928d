#pragma once
// The command line of velunor-cli.
#include <string>
#include <vector>

#include "engine/job/job_description.h"
#include "engine/job/pass_loop.h"

namespace velunor::cli {

enum class CliMode { Copy, ListShares, Discover, Help, Version };

// What --repeat runs at most when --max-passes is not given: the desktop application's limit.
inline constexpr int kDefaultMaxPasses = velunor::kDefaultMaxPasses;

struct CliOptions {
    CliMode mode = CliMode::Copy;
    // The copy or verify job as the arguments state it: its sources name their host and
    // share, their accounts and the destination's are read from the auth files later
    // (BuildCopyJob), and an empty log folder stands for the temporary folder.
    JobDescription job;
    std::string sourceAuthFile;
    std::string destAuthFile;
    bool assumeYes = false;
    bool verify = false;        // --verify: compare the shares with the destination, copy nothing
    bool verifyContent = false; // --verify-content: also compare every file's content
    std::string listHost;       // --list-shares HOST
    std::string listAuthFile;   // --auth FILE
};

// Parses argv (without argv[0]). On a bad command line returns false with a
// one-line reason in `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& out, std::string& error);

// Turns "YYYY/MM/DD HH:MM" (local time, seconds 0) into seconds since 1970 UTC.
bool ParseScheduleTime(const std::string& text, long long& seconds);

const char* CliUsage();

}  // namespace velunor::cli
