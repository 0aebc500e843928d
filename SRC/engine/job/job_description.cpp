/*
 * Works out where a job copies to and fills in the share objects that carry its accounts.
 */
#include "engine/job/job_description.h"

namespace velunor {

std::string JobDescription::DestRoot() const {
    // A set destHost decides alone: destDir is then ignored, even when it is filled.
    return RemoteDestination() ? UncRoot(destHost, destShare) : destDir;
}

CShare MakeShare(const std::string& host, const std::string& shareName, const std::string& user,
                 const std::string& password) {
    CShare share;
    share.host = host;
    share.shareName = shareName;
    share.BuildRemoteName();
    share.userName = user;
    share.password = password;
    return share;
}

CShare DestinationShareOf(const JobDescription& job) {
    return MakeShare(job.destHost, job.destShare, job.destUser, job.destPassword);
}

}  // namespace velunor
