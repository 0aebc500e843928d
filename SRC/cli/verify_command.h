#pragma once
// velunor-cli --verify: compares each share with its copy and writes a verify log.
#include "engine/verify/verify_run.h"

namespace velunor::cli {

// Runs `job` (see RunVerifyJob) with a stop signal as its stop. Prints the verify
// log's path on stdout and the first differences on stderr. Exit code 0 when
// nothing differs, 1 when something does (or could not be compared), 2 when stopped.
int RunVerify(VerifyJob job);

}  // namespace velunor::cli
