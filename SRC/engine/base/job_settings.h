#pragma once
// How a job copies, as the user stated it: the part of the job's description that
// the record of each of its passes carries unchanged.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/copy_types.h"
#include "platform/reconnect.h"

namespace velunor {

struct JobSettings {
    // Only a copy to a share may go without a folder per source share.
    bool perShareFolder = true;
    bool forceFullCopy = false;
    bool copyAcl = false;
    bool recordCopiedFiles = false;
    bool preview = false;       // decide and log only, write nothing at the destination
    bool sourceSmb1 = false;    // the source host may speak only SMB1 (NT1)
    bool mirror = false;        // remove from the destination what the source no longer has
    // Globs of names left out of every pass (see NamePatterns); the front ends refuse
    // one that cannot be used before anything starts.
    std::vector<std::string> excludePatterns;
    // Destination folders get the source folders' times once their contents are done.
    bool folderTimes = false;
    // Bytes a second all the copies read from the sources together; 0: no limit.
    uint64_t bandwidthLimit = 0;
    // The most files copied at once: given (--parallel) or the default ceiling, which
    // the desktop application uses; how many are in flight follows the link below it.
    int parallelCopies = kDefaultParallelCopies;
    // How long a request waits for a connection that went away (a server that
    // restarts) before its item becomes an error.
    uint32_t reconnectMinutes = platform::kDefaultReconnectMinutes;
    std::string logFolder;
};

}  // namespace velunor
