#pragma once
// velunor-cli --discover: the hosts of the network neighbourhood, one per line,
// in the order found (WS-Discovery first, then NetBIOS browsing).
#include "cli/cli_options.h"

namespace velunor::cli {

// Each host is printed as soon as it is announced; exit code 0, also when
// nothing was found (discovery failures are silent).
int RunDiscover(const CliOptions& options);

}  // namespace velunor::cli
