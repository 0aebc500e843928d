#include "cli/failure_report.h"

#include "log/error_list.h"

namespace velunor::cli {

void ReportFailures(const FinishedPass& pass, std::FILE* out) {
    if (pass.failedItems == 0) return;
    for (const std::string& line : ReadErrorListLines(pass.errorListPath, kFailureLinesShown))
        std::fprintf(out, "%s\n", line.c_str());
    std::fprintf(out, "velunor-cli: %llu item%s failed; every one is listed with its reason in %s\n",
                 static_cast<unsigned long long>(pass.failedItems), pass.failedItems == 1 ? "" : "s",
                 pass.errorListPath.c_str());
}

}  // namespace velunor::cli
