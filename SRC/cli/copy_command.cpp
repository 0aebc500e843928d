#include "cli/copy_command.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "cli/auth_file.h"
#include "cli/progress_display.h"
#include "cli/stop_signal.h"
#include "engine/copy_run.h"
#include "engine/job_checks.h"
#include "net/host_names.h"
#include "net/smb1_source.h"
#include "platform/message_queue.h"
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
platform::ErrorCode CheckShare(CShare& share) {
    platform::ErrorCode result = share.TryConnect(true);
    share.Disconnect();
    return result;
}

struct PassOutcome {
    bool cancelled = false;
    bool differences = false;
    int runResult = 0;
    std::string summaryLogPath;
};

// Runs one pass on the copy thread while this thread draws progress and turns
// Ctrl-C into the stop request.
PassOutcome RunPass(CopyJob& job) {
    // File-done messages only feed the counter: read them at each refresh.
    platform::MessageQueue queue({platform::WM_COPY_FILE_DONE});
    job.window = &queue;
    ProgressDisplay progress(stderr);
    uint64_t filesDone = 0;
    bool stopSent = false;
    PassOutcome outcome;
    std::thread copyThread([&job] { CopyThread(job); });
    for (;;) {
        if (!stopSent && StopSignalReceived()) {
            job.RequestStop();
            stopSent = true;
        }
        auto message = queue.Take(200);
        if (message) {
            if (message->message == platform::WM_COPY_FILE_DONE) {
                ++filesDone;
            } else if (message->message == platform::WM_COPY_SHARE_BEGIN && message->wParam < job.sources.size()) {
                progress.SetShare(job.sources[message->wParam].GetRemoteName());
            } else if (message->message == platform::WM_COPY_FINISHED) {
                outcome.cancelled = message->wParam != 0;
                outcome.differences = message->lParam != 0;
                break;
            }
        }
        progress.Update(filesDone, job.bytesCopied.load());
    }
    copyThread.join();
    progress.Update(filesDone, job.bytesCopied.load(), true);
    progress.Finish();
    outcome.runResult = job.runResult;
    outcome.summaryLogPath = job.summaryLogPath;
    return outcome;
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
    const bool remoteDest = !options.destHost.empty();
    if (remoteDest && !ReadAuthFile(options.destAuthFile, destAuth, error)) {
        Say(error);
        return ExitUsage;
    }

    if (remoteDest && IsSameHost(options.sourceHost, options.destHost)) {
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
    }
    if (IsDestinationNonEmpty(destRoot, remoteDest ? &destShare : nullptr) && !options.assumeYes) {
        Say(LoadString(IDS_DEST_NOT_EMPTY));
        Say("not confirmed: give --yes to copy into a destination that holds files");
        return ExitRefused;
    }

    if (options.schedule) {
        long long scheduled = 0;
        ParseScheduleTime(*options.schedule, scheduled);
        if (!WaitForSchedule(scheduled)) return ExitStopped;
    }

    PassOutcome pass;
    for (;;) {
        CopyJob job;
        job.sources = sources;
        job.destRoot = destRoot;
        job.forceFullCopy = options.forceFullCopy;
        job.copyAcl = options.copyAcl;
        job.recordCopiedFiles = options.recordCopiedFiles;
        job.sourceSmb1 = options.sourceSmb1 ? 1 : 0;
        job.logFolder = logFolder;
        if (remoteDest) {
            job.destHost = options.destHost;
            job.destUser = destShare.userName;
            job.destPassword = destShare.password;
            // As in the dialog: only one share to a remote share may go without its folder.
            job.perShareFolder = (sources.size() == 1 && options.noShareFolder) ? 0 : 1;
        }
        pass = RunPass(job);
        const bool more = !pass.cancelled && pass.differences;
        if (!more || !options.repeat || StopSignalReceived()) break;
    }
    std::printf("%s\n", pass.summaryLogPath.c_str());
    return ExitCodeOf(pass);
}

}  // namespace velunor::cli
