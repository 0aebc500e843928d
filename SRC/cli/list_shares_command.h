#pragma once
// velunor-cli --list-shares HOST --auth FILE: the shares of a host, one per line.
#include "cli/cli_options.h"

namespace velunor::cli {

// Lists with the share-listing worker; the host prompt is answered once with the
// credentials of the authentication file and cancelled on a second refusal.
// Exit code 0 after a listing; 1 with the main window's message and the host's
// code on stderr after a refusal; 1 when the authentication file cannot be read.
int RunListShares(const CliOptions& options);

}  // namespace velunor::cli
