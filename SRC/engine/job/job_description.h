#pragma once
// A job as the user stated it, whichever front end it came from: the shares to copy,
// where to, and how. Each front end builds one; the checks and the passes read it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/job_settings.h"
#include "engine/job/pass_loop.h"
#include "net/share.h"

namespace velunor {

// The settings (JobSettings) with what the job copies, to where and when.
struct JobDescription : JobSettings {
    std::string sourceHost;     // as entered
    std::vector<CShare> sources;  // the shares to copy, each with the source account
    // A share on a remote host when destHost is set, else the local folder destDir.
    std::string destHost;
    std::string destShare;
    std::string destUser;
    std::string destPassword;
    std::string destDir;
    // A mirror removes at most this many entries a run when set.
    std::optional<int64_t> maxDelete;
    RepeatSettings repeat;
    std::optional<int64_t> scheduledTime;  // seconds since 1970 UTC; none: start now
    // Shares the user left out at the access check (UNC names): never copied, but
    // named in every summary log, so the job never reads as whole.
    std::vector<std::string> skippedShares;

    bool RemoteDestination() const { return !destHost.empty(); }
    // "\\host\share", or the local folder.
    std::string DestRoot() const;
};

// A share of `host` reached with the given account.
CShare MakeShare(const std::string& host, const std::string& shareName, const std::string& user,
                 const std::string& password);

// The destination share with the job's destination account.
CShare DestinationShareOf(const JobDescription& job);

}  // namespace velunor
