/*
 * Takes one copy or verify job from parsed options to exit code. RunCopyCommand adds the accounts,
 * has the job checked and then either hands it to the verify or runs the passes, after which
 * ReportJob turns the finished series into messages. Those go to stderr, while stdout gets the
 * path of the last pass's summary log. A stop noticed before the copying phase ends the command
 * with ExitStopped and no report.
 */
#include "cli/copy_command.h"

#include <cstdio>
#include <string>

#include "cli/copy_job_options.h"
#include "cli/copy_pass.h"
#include "cli/copy_questions.h"
#include "cli/failure_report.h"
#include "cli/progress_display.h"
#include "cli/stop_signal.h"
#include "cli/verify_command.h"
#include "engine/job/job_preparation.h"
#include "engine/job/job_run.h"

namespace velunor::cli {

namespace {

void Say(const std::string& text) { std::fprintf(stderr, "velunor-cli: %s\n", text.c_str()); }

// What the job moved, the last thing it says.
std::string RemovedText(const PassSeries& series) {
    return std::to_string(series.totalFilesRemoved) + " file(s) and " + std::to_string(series.totalFoldersRemoved) +
           " folder(s)";
}

std::string CopiedLine(const PassSeries& series, bool mirror) {
    std::string line = "copied " + std::to_string(series.totalFilesCopied) + " files, " +
                       FormatBytes(series.totalBytesCopied);
    if (mirror) line += ", removed " + RemovedText(series);
    if (series.passes > 1) line += " in " + std::to_string(series.passes) + " passes";
    return line;
}

// A stop outranks the result: a cancelled pass gives 2 even when its runResult is Done.
int ExitCodeOf(const FinishedPass& pass) {
    if (pass.cancelled || pass.runResult == RunResult::Stopped) return ExitStopped;
    return pass.runResult == RunResult::Done ? ExitDone : ExitError;
}

// Says how the passes ended; returns the exit code.
int ReportJob(const JobDescription& job, const PassSeries& series, const CliPassRunner& runner) {
    if (series.end == PassesEnd::PassLimit) {
        Say("stopped at the pass limit (--max-passes " + std::to_string(series.passes) +
            "); the last pass still found differences");
    } else if (series.end == PassesEnd::SameFailures) {
        Say("stopped repeating after pass " + std::to_string(series.passes) +
            ": it copied nothing and failed on the same items as the pass before, which another pass cannot change");
    }
    const FinishedPass& pass = runner.LastPass();
    ReportFailures(pass, stderr);
    // The last line says what the job moved, or in a dry run what a pass would move.
    if (job.preview) {
        // A dry run is a single pass, as the options refuse it with --repeat, so the last pass and
        // the totals describe the same work.
        Say("dry run: " + std::to_string(series.last.filesCopied) + " file(s) of " +
            std::to_string(series.last.bytesCopied) + " bytes would be copied" +
            (job.mirror ? ", " + RemovedText(series) + " would be removed" : std::string()) +
            "; nothing was written at the destination");
    } else {
        Say(CopiedLine(series, job.mirror));
    }
    // stdout names only a summary log that exists.
    if (pass.summaryWritten) std::printf("%s\n", pass.summaryLogPath.c_str());
    // One missing summary log in any pass makes the whole job an error, and this test comes first,
    // so it hides even a stop.
    if (!runner.EverySummaryWritten()) return ExitError;
    return ExitCodeOf(pass);
}

}  // namespace

int RunCopyCommand(const CliOptions& options) {
    // Installed before the job is built and checked, so a signal during that work is already
    // recorded for the test below.
    InstallStopSignalHandlers();
    JobDescription job;
    int exitCode = ExitDone;
    if (!BuildCopyJob(options, job, exitCode)) return exitCode;

    CliJobQuestions questions(options);
    PreparedJob prepared;
    switch (PrepareJob(job, questions, prepared)) {
        case JobCheckResult::Refused:
            return ExitRefused;
        case JobCheckResult::Stopped:
            return ExitStopped;
        case JobCheckResult::Verify: {
            VerifyJob verify = VerifyJobOf(job, prepared);
            // VerifyJobOf gets only the job and its preparation; the content setting lives in the
            // options and has to be added here.
            verify.compareContent = options.verifyContent;
            return RunVerify(std::move(verify));
        }
        case JobCheckResult::Copy:
            break;
    }

    // Nothing has been written yet: a stop now copies nothing and leaves no log.
    if (StopSignalReceived()) return ExitStopped;
    EnterCopyingPhase();

    // Must outlive RunJob: ReportJob reads the last pass and the summary state from it.
    CliPassRunner runner;
    const JobReport report = RunJob(job, prepared, runner);
    return ReportJob(job, report.series, runner);
}

}  // namespace velunor::cli
