#pragma once
// What velunor-cli says on stderr about the items a pass failed on: the first lines of
// its error list as they are, then how many failed and where all of them are listed.
#include <cstdio>

#include "cli/copy_pass.h"

namespace velunor::cli {

// Lines of the error list printed before the count.
inline constexpr size_t kFailureLinesShown = 20;

void ReportFailures(const FinishedPass& pass, std::FILE* out);

}  // namespace velunor::cli
