#pragma once
// A verify run over a job's shares, as both front ends start it: each share compared
// with its copy, every finding in the verify log, the totals returned.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/copy_types.h"
#include "engine/base/name_patterns.h"
#include "engine/verify/verify_walk.h"
#include "log/verify_log.h"
#include "net/share.h"

namespace velunor {

struct VerifyJob {
    std::vector<CShare> sources;
    std::string destRoot;             // "\\host\share" or a local folder
    std::optional<CShare> destShare;  // a remote destination, connected for the run
    bool perShareFolder = true;       // each share against destRoot\share, else destRoot itself
    bool compareContent = false;
    int parallel = kDefaultParallelCopies;  // files read at once, as a copy's
    NamePatterns excludes;            // the names the copy leaves out, left out here too
    std::string logFolder;
};

struct VerifyRunResult {
    VerifyTotals totals;
    std::string logPath;
    bool logWritten = false;  // every line of the log went out
};

// Runs `job` on the calling thread until done or `cancel` is set. `onFinding` (may
// be empty) hears each finding, in the log's order, after it is logged;
// `filesSeen` (may be null) counts the files compared as they go.
VerifyRunResult RunVerifyJob(const VerifyJob& job, CancelFlag& cancel, const VerifySink& onFinding = {},
                             std::atomic<uint64_t>* filesSeen = nullptr);

}  // namespace velunor
