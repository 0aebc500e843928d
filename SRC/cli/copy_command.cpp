#include "cli/copy_command.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli/auth_file.h"
#include "cli/copy_pass.h"
#include "cli/failure_report.h"
#include "cli/progress_display.h"
#include "cli/stop_signal.h"
#include "cli/verify_command.h"
#include "engine/copy_thread_pool.h"
#include "engine/job_checks.h"
#include "engine/owner_right.h"
#include "engine/pass_loop.h"
#include "net/host_names.h"
#include "net/smb1_source.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor::cli {

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

std::string UserName(const AuthFile& auth) {
    return auth.domain.empty() ? auth.userName : auth.domain + "\\" + auth.userName;
}

CShare MakeShare(const std::string& host, const std::string& shareName, const AuthFile& auth) {
    CShare share;
    share.host = host;
    share.shareName = shareName;
    share.BuildRemoteName();
    share.userName = UserName(auth);
    share.password = auth.password;
    return share;
}

// Proves a share reachable the way the share-access check does, without a prompt.
// A session that passed is kept for the run, which starts right after: setting one
// up takes some ten round trips and a process on the server.
platform::ErrorCode CheckShare(CShare& share) {
    platform::ErrorCode result = share.TryConnect(true);
    if (result == platform::kSuccess) share.Release();
    else share.Disconnect();
    return result;
}

// A local destination must be an existing folder: the copy creates the share
// folders inside it, never the destination itself.
bool CheckDestinationFolder(const std::string& folder) {
    int error = 0;
    switch (CheckLocalFolder(folder, error)) {
        case LocalFolderState::Folder:
            return true;
        case LocalFolderState::Missing:
            Say("the destination folder " + folder + " does not exist");
            return false;
        case LocalFolderState::NotAFolder:
            Say("the destination " + folder + " is not a folder");
            return false;
        case LocalFolderState::Unreadable:
            Say("cannot reach the destination folder " + folder + ": " + std::strerror(error));
            return false;
    }
    return false;
}

PassReport ReportOf(const CopyJob& job, const PassOutcome& pass) {
    PassReport report = CountsOfPass(job);
    report.runResult = pass.runResult;
    report.stopped = pass.cancelled;
    report.differences = pass.differences;
    return report;
}

// What the job moved, the last thing it says.
std::string CopiedLine(const PassSeries& series) {
    std::string line = "copied " + std::to_string(series.totalFilesCopied) + " files, " +
                       FormatBytes(series.totalBytesCopied);
    if (series.passes > 1) line += " in " + std::to_string(series.passes) + " passes";
    return line;
}

int ExitCodeOf(const PassOutcome& pass) {
    if (pass.cancelled || pass.runResult == 2) return ExitStopped;
    return pass.runResult == 0 ? ExitDone : ExitError;
}

// Waits as the scheduled-start wait does; false when a stop signal came first.
bool WaitForSchedule(int64_t scheduledTime) {
    for (;;) {
        if (StopSignalReceived()) return false;
        if (ScheduledTimeReached(scheduledTime)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace

int RunCopyCommand(const CliOptions& options) {
    InstallStopSignalHandlers();
    std::string error;
    AuthFile sourceAuth, destAuth;
    if (!ReadAuthFile(options.sourceAuthFile, sourceAuth, error)) {
        Say(error);
        return ExitUsage;
    }
    if (!sourceAuth.warning.empty()) Say(sourceAuth.warning);
    const bool remoteDest = !options.destHost.empty();
    if (remoteDest && !ReadAuthFile(options.destAuthFile, destAuth, error)) {
        Say(error);
        return ExitUsage;
    }
    if (remoteDest && !destAuth.warning.empty()) Say(destAuth.warning);

    if (remoteDest && NameTheSameHost(options.sourceHost, options.destHost)) {
        Say(LoadString(IDS_ERR_SAME_HOST));
        return ExitRefused;
    }
    const std::string logFolder = options.logFolder.empty() ? TemporaryFolder() : options.logFolder;
    if (!TestLogFolderWritable(logFolder)) {
        Say(LoadString(IDS_ERR_LOG_NOT_WRITABLE));
        return ExitRefused;
    }

    std::vector<CShare> sources;
    const Smb1SourceHost smb1(options.sourceHost, options.sourceSmb1);
    for (const std::string& name : options.shares) {
        CShare share = MakeShare(options.sourceHost, name, sourceAuth);
        const platform::ErrorCode refusal = CheckShare(share);
        if (refusal == platform::kSmb1Only) {
            Say(LoadString(IDS_ERR_SMB1_ONLY));
            Say("give --source-smb1 to connect to a source host that speaks only SMB1 (NT1)");
            return ExitRefused;
        }
        if (refusal != platform::kSuccess) {
            Say("the source share " + share.GetRemoteName() + " refuses the given credentials or cannot be reached");
            return ExitRefused;
        }
        sources.push_back(share);
    }

    CShare destShare;
    std::string destRoot = options.destDir;
    if (remoteDest) {
        destShare = MakeShare(options.destHost, options.destShare, destAuth);
        if (CheckShare(destShare) != platform::kSuccess) {
            Say("the destination share " + destShare.GetRemoteName() +
                " refuses the given credentials or cannot be reached");
            return ExitRefused;
        }
        destRoot = "\\\\" + options.destHost + "\\" + options.destShare;
    } else if (!CheckDestinationFolder(destRoot)) {
        return ExitRefused;
    }
    // As in the dialog: only one share to a remote share may go without its folder.
    const bool perShareFolder = !(remoteDest && sources.size() == 1 && options.noShareFolder);
    if (options.verify) {
        VerifyJob verify;
        verify.sources = sources;
        verify.destRoot = destRoot;
        verify.perShareFolder = perShareFolder;
        verify.compareContent = options.verifyContent;
        verify.parallel = options.parallelCopies;
        verify.logFolder = logFolder;
        if (remoteDest) verify.destShare = destShare;
        return RunVerify(std::move(verify));
    }
    // The owner-right check writes a probe file: a dry run writes nothing at the destination.
    if (remoteDest && options.copyAcl && !options.assumeYes && !options.dryRun &&
        CheckOwnerRight(destRoot, destShare) == OwnerRight::Refused) {
        Say(FormatString(IDS_ASK_OWNER_REFUSED, destShare.userName));
        Say("not confirmed: give --yes to copy ACLs with an account that may not set owners");
        return ExitRefused;
    }
    if (IsDestinationNonEmpty(destRoot, remoteDest ? &destShare : nullptr) && !options.assumeYes) {
        Say(LoadString(IDS_DEST_NOT_EMPTY));
        Say("not confirmed: give --yes to copy into a destination that holds files");
        return ExitRefused;
    }

    if (options.schedule) {
        // Hours may pass: the run sets its sessions up afresh rather than find the
        // checks' ones gone stale.
        platform::Network().ForgetIdleSessions();
        long long scheduled = 0;
        ParseScheduleTime(*options.schedule, scheduled);
        if (!WaitForSchedule(scheduled)) return ExitStopped;
    }

    // Nothing has been written yet: a stop now copies nothing and leaves no log.
    if (StopSignalReceived()) return ExitStopped;
    EnterCopyingPhase();

    PassOutcome pass;
    bool everySummaryWritten = true;
    // One set of copying threads, and so of worker processes, for every pass.
    const auto copyThreads = std::make_shared<CopyThreadPool>();
    const auto runPass = [&](int) {
        CopyJob job;
        job.copyThreads = copyThreads;
        job.sources = sources;
        job.destRoot = destRoot;
        job.forceFullCopy = options.forceFullCopy;
        job.copyAcl = options.copyAcl;
        job.recordCopiedFiles = options.recordCopiedFiles;
        job.preview = options.dryRun ? 1 : 0;
        job.sourceSmb1 = options.sourceSmb1 ? 1 : 0;
        job.parallelCopies = options.parallelCopies;
        job.reconnectMinutes = options.reconnectMinutes;
        job.logFolder = logFolder;
        if (remoteDest) {
            job.destHost = options.destHost;
            job.destUser = destShare.userName;
            job.destPassword = destShare.password;
            job.perShareFolder = perShareFolder ? 1 : 0;
        }
        pass = RunPass(job);
        everySummaryWritten = ReportLogLoss(pass) && everySummaryWritten;
        return ReportOf(job, pass);
    };
    const PassSeries series =
        RunPasses(RepeatSettings{options.repeat, options.maxPasses}, runPass, [] { return StopSignalReceived(); });
    if (series.end == PassesEnd::PassLimit) {
        Say("stopped at the pass limit (--max-passes " + std::to_string(series.passes) +
            "); the last pass still found differences");
    } else if (series.end == PassesEnd::SameFailures) {
        Say("stopped repeating after pass " + std::to_string(series.passes) +
            ": it copied nothing and failed on the same items as the pass before, which another pass cannot change");
    }
    ReportFailures(pass, stderr);
    // The last line says what the job moved, or in a dry run what a pass would move.
    if (options.dryRun) {
        Say("dry run: " + std::to_string(series.last.filesCopied) + " file(s) of " +
            std::to_string(series.last.bytesCopied) +
            " bytes would be copied; nothing was written at the destination");
    } else {
        Say(CopiedLine(series));
    }
    // stdout names only a summary log that exists.
    if (pass.summaryWritten) std::printf("%s\n", pass.summaryLogPath.c_str());
    if (!everySummaryWritten) return ExitError;
    return ExitCodeOf(pass);
}

}  // namespace velunor::cli
