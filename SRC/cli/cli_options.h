#pragma once
// The command line of velunor-cli.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/copy_types.h"
#include "engine/job/pass_loop.h"
#include "platform/reconnect.h"

namespace velunor::cli {

enum class CliMode { Copy, ListShares, Discover, Help, Version };

// What --repeat runs at most when --max-passes is not given: the desktop application's limit.
inline constexpr int kDefaultMaxPasses = velunor::kDefaultMaxPasses;

struct CliOptions {
    CliMode mode = CliMode::Copy;
    std::string sourceHost;
    std::vector<std::string> shares;
    std::string sourceAuthFile;
    std::string destDir;        // local destination
    std::string destHost;       // remote destination
    std::string destShare;
    std::string destAuthFile;
    bool noShareFolder = false;
    bool forceFullCopy = false;
    bool copyAcl = false;
    bool recordCopiedFiles = false;
    bool repeat = false;
    // --dry-run: one pass that decides and logs as a copy does, writing nothing at the destination.
    bool dryRun = false;
    // Passes that --repeat may run at most: an unattended run must end even while
    // a file keeps failing. --max-passes N sets it.
    int maxPasses = kDefaultMaxPasses;
    std::optional<std::string> schedule;  // "YYYY/MM/DD HH:MM", local time
    std::string logFolder;      // empty: the temporary folder
    bool assumeYes = false;
    // Files copied at once; 1 copies one file after another. --parallel N sets it.
    int parallelCopies = kDefaultParallelCopies;
    // Minutes a request waits for a connection that went away; --reconnect-minutes N.
    uint32_t reconnectMinutes = platform::kDefaultReconnectMinutes;
    // --mirror: remove from the destination what the source no longer has; at most
    // --max-delete N entries a run.
    bool mirror = false;
    std::optional<int64_t> maxDelete;
    // --exclude PATTERN, repeatable: names left out of the job.
    std::vector<std::string> excludePatterns;
    // --folder-times: destination folders get the source folders' times.
    bool folderTimes = false;
    // --bwlimit RATE: bytes a second all copies read together; 0: no limit.
    uint64_t bandwidthLimit = 0;
    bool sourceSmb1 = false;    // --source-smb1: the source host may speak only SMB1 (NT1)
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
