#pragma once
// A job as the user stated it, whichever front end it came from: the shares to copy,
// where to, and how. Each front end builds one; the checks and the passes read it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/copy_types.h"
#include "engine/job/pass_loop.h"
#include "net/share.h"
#include "platform/reconnect.h"

namespace velunor {

struct JobDescription {
    std::string sourceHost;     // as entered
    std::vector<CShare> sources;  // the shares to copy, each with the source account
    // A share on a remote host when destHost is set, else the local folder destDir.
    std::string destHost;
    std::string destShare;
    std::string destUser;
    std::string destPassword;
    std::string destDir;
    // Only a copy to a share may go without a folder per source share.
    bool perShareFolder = true;
    bool forceFullCopy = false;
    bool copyAcl = false;
    bool recordCopiedFiles = false;
    bool preview = false;       // decide and log only, write nothing at the destination
    bool sourceSmb1 = false;    // the source host may speak only SMB1 (NT1)
    // Removes from the destination what the source no longer has, at most maxDelete
    // entries a run when set.
    bool mirror = false;
    std::optional<int64_t> maxDelete;
    // Globs of names left out of every pass (see NamePatterns).
    std::vector<std::string> excludePatterns;
    // Destination folders get the source folders' times once their contents are done.
    bool folderTimes = false;
    // Bytes a second all the job's copies read from the sources together; 0: no limit.
    uint64_t bandwidthLimit = 0;
    RepeatSettings repeat;
    // The most files copied at once: given (--parallel) or the default ceiling, which
    // the desktop application uses; how many are in flight follows the link below it.
    int parallelCopies = kDefaultParallelCopies;
    uint32_t reconnectMinutes = platform::kDefaultReconnectMinutes;
    std::string logFolder;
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
