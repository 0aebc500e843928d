#pragma once
// The velunor-cli command line of a job as the main dialog holds it, for an
// administrator who schedules it (cron, a systemd timer). Free of Qt: the dialog
// fills the record, tests call it directly.
#include "app/app_layer.h"
#include <string>
#include <vector>

namespace velunor {

// What the auth files are called in the command: the administrator writes them;
// a password never leaves the dialog.
inline constexpr char kSourceAuthPlaceholder[] = "/path/to/source.auth";
inline constexpr char kDestAuthPlaceholder[] = "/path/to/dest.auth";

struct CliCommandJob {
    std::string sourceHost;
    std::vector<std::string> shares;  // the ticked ones, in the list's order
    bool sourceSmb1 = false;
    bool destRemote = false;
    std::string destFolder;  // destRemote false
    std::string destHost;    // destRemote true
    std::string destShare;
    bool perShareFolder = true;
    bool forceFullCopy = false;
    bool repeat = false;
    bool preview = false;
    bool copyAcl = false;
    bool recordCopiedFiles = false;
    bool mirror = false;
    std::vector<std::string> excludePatterns;
    bool folderTimes = false;
    // The --bwlimit value ("20M", "1.5M"); empty: no limit.
    std::string bandwidthLimit;
    std::string logFolder;
};

// One argument as a POSIX shell reads it back unchanged: left bare when it holds
// only characters no shell treats specially, else in single quotes.
std::string ShellQuoted(const std::string& argument);

// The program's name and its arguments, unquoted.
std::vector<std::string> CliCommandArguments(const CliCommandJob& job);

// The arguments quoted and joined by spaces: one line to paste into a shell,
// a crontab or a unit's ExecStart (where % must still be written %%).
std::string CliCommandLine(const CliCommandJob& job);

}  // namespace velunor
