/*
 * Completes the job from the command line with what it does not hold yet: the accounts from the
 * auth files and, when no log folder was given, the temporary one.
 */
#include "cli/copy_job_options.h"

#include <cstdio>

#include "cli/auth_file.h"
#include "cli/copy_command.h"
#include "engine/job/job_checks.h"

namespace velunor::cli {

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

// "CORP" and "anna" give "CORP\anna"; without a domain the name stands alone.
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
    job = options.job;
    const bool remoteDest = job.RemoteDestination();
    // The destination file is read only for a remote destination, and after the source's, so one
    // failure is reported at a time.
    if (!ReadAccount(options.sourceAuthFile, sourceAuth) || (remoteDest && !ReadAccount(options.destAuthFile, destAuth))) {
        exitCode = ExitUsage;
        return false;
    }
    for (CShare& source : job.sources) {
        source.userName = UserName(sourceAuth);
        source.password = sourceAuth.password;
    }
    if (remoteDest) {
        job.destUser = UserName(destAuth);
        job.destPassword = destAuth.password;
    }
    if (job.logFolder.empty()) job.logFolder = TemporaryFolder();
    return true;
}

}  // namespace velunor::cli
