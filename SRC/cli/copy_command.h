#pragma once
// velunor-cli's copy job: the checks of the Execute command, then copy passes.
#include "cli/cli_options.h"

namespace velunor::cli {

enum ExitCode {
    ExitDone = 0,
    ExitError = 1,
    ExitStopped = 2,
    ExitRefused = 3,
    ExitUsage = 64,
};

int RunCopyCommand(const CliOptions& options);

}  // namespace velunor::cli
