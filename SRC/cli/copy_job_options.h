#pragma once
// The job velunor-cli's options state: its shares, destination, accounts and settings.
#include "engine/job/job_description.h"
#include "cli/cli_options.h"

namespace velunor::cli {

// The job the options state with the accounts of the auth files they name (saying on
// stderr what is wrong with them) and the default log folder. False with `exitCode`
// set when the files cannot be read.
bool BuildCopyJob(const CliOptions& options, JobDescription& job, int& exitCode);

}  // namespace velunor::cli
