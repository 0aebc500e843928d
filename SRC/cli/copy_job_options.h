#pragma once
// The job velunor-cli's options state: its shares, destination, accounts and settings.
#include "engine/job/job_description.h"
#include "cli/cli_options.h"

namespace velunor::cli {

// Reads the account files the options name (saying on stderr what is wrong with them).
// False with `exitCode` set when they cannot be read.
bool BuildCopyJob(const CliOptions& options, JobDescription& job, int& exitCode);

}  // namespace velunor::cli
