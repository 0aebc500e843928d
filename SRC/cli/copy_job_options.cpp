#include "cli/copy_job_options.h"

#include <cstdio>

#include "cli/auth_file.h"
#include "cli/copy_command.h"
#include "engine/job/job_checks.h"

namespace velunor::cli {

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

std::string UserName(const AuthFile& auth) {
    return auth.domain.empty() ? auth.userName : auth.domain + "\\" + auth.userName;
}

bool ReadAccount(const std::string& file, AuthFile& auth) {
    std::string error;
    if (!ReadAuthFile(file, auth, error)) {
        Say(error);
        return false;
    }
    if (!auth.warning.empty()) Say(auth.warning);
    return true;
}

}  // namespace

bool BuildCopyJob(const CliOptions& options, JobDescription& job, int& exitCode) {
    AuthFile sourceAuth, destAuth;
    const bool remoteDest = !options.destHost.empty();
    if (!ReadAccount(options.sourceAuthFile, sourceAuth) || (remoteDest && !ReadAccount(options.destAuthFile, destAuth))) {
        exitCode = ExitUsage;
        return false;
    }
    job.sourceHost = options.sourceHost;
    for (const std::string& name : options.shares)
        job.sources.push_back(MakeShare(options.sourceHost, name, UserName(sourceAuth), sourceAuth.password));
    if (remoteDest) {
        job.destHost = options.destHost;
        job.destShare = options.destShare;
        job.destUser = UserName(destAuth);
        job.destPassword = destAuth.password;
    } else {
        job.destDir = options.destDir;
    }
    // As in the dialog: only one share to a remote share may go without its folder.
    job.perShareFolder = !(remoteDest && options.shares.size() == 1 && options.noShareFolder);
    job.forceFullCopy = options.forceFullCopy;
    job.copyAcl = options.copyAcl;
    job.recordCopiedFiles = options.recordCopiedFiles;
    job.preview = options.dryRun;
    job.sourceSmb1 = options.sourceSmb1;
    job.mirror = options.mirror;
    job.maxDelete = options.maxDelete;
    job.excludePatterns = options.excludePatterns;
    job.folderTimes = options.folderTimes;
    job.bandwidthLimit = options.bandwidthLimit;
    job.repeat = RepeatSettings{options.repeat, options.maxPasses};
    job.parallelCopies = options.parallelCopies;
    job.reconnectMinutes = options.reconnectMinutes;
    job.logFolder = options.logFolder.empty() ? TemporaryFolder() : options.logFolder;
    if (options.schedule) {
        long long scheduled = 0;
        ParseScheduleTime(*options.schedule, scheduled);
        job.scheduledTime = scheduled;
    }
    return true;
}

}  // namespace velunor::cli
