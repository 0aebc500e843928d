#pragma once
// The velunor-cli command line of a job as the main dialog describes it, for an
// administrator who schedules it (cron, a systemd timer). Free of Qt: the dialog
// gives the job it would run, tests call it directly. Accounts, passwords and the
// schedule stay out.
#include "app/app_layer.h"
#include <string>
#include <vector>

#include "engine/job/job_description.h"

namespace velunor {

// What the auth files are called in the command: the administrator writes them;
// a password never leaves the dialog.
inline constexpr char kSourceAuthPlaceholder[] = "/path/to/source.auth";
inline constexpr char kDestAuthPlaceholder[] = "/path/to/dest.auth";


// One argument as a POSIX shell reads it back unchanged: left bare when it holds
// only characters no shell treats specially, else in single quotes.
std::string ShellQuoted(const std::string& argument);

// The program's name and its arguments, unquoted.
std::vector<std::string> CliCommandArguments(const JobDescription& job);

// The arguments quoted and joined by spaces: one line to paste into a shell,
// a crontab or a unit's ExecStart (where % must still be written %%).
std::string CliCommandLine(const JobDescription& job);

}  // namespace velunor
