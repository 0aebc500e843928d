/*
 * Runs a job's passes one after another, adds up their totals and decides after each whether
 * another follows. A pass reaches this loop only as the PassReport its callback returns, and the
 * series keeps the last one for comparison with the next.
 */
#include "engine/job/pass_loop.h"

namespace velunor {

namespace {

// Nothing more can change by repeating: the pass copied and removed nothing, and what
// failed is what failed before.
bool StuckOnTheSameFailures(const PassReport& pass, const PassReport& previous) {
    // Without the check for empty failures, two passes that failed on nothing would compare as
    // equal and count as stuck.
    return pass.filesCopied == 0 && pass.filesRemoved == 0 && pass.foldersRemoved == 0 && !pass.failures.Empty() &&
           pass.failures == previous.failures;
}

}  // namespace

PassReport CountsOfPass(const CopyJob& job) {
    PassReport report;
    report.runResult = job.runResult;
    report.filesCopied = job.progress.filesCopied.load();
    report.filesSkipped = job.progress.filesSkipped.load();
    report.filesFailed = job.progress.filesFailed.load();
    report.foldersNotListed = job.progress.foldersNotListed.load();
    report.bytesCopied = job.bytesCopied.load();
    report.filesRemoved = job.progress.filesRemoved.load();
    report.foldersRemoved = job.progress.foldersRemoved.load();
    if (auto log = job.Log()) report.failures = log->Failures();
    return report;
}

PassSeries RunPasses(const RepeatSettings& settings, const RunOnePass& runPass, const StopConfirmed& stopConfirmed) {
    PassSeries series;
    const auto stopAsked = [&] { return stopConfirmed && stopConfirmed(); };
    for (;;) {
        // A copy, since the next line overwrites series.last; before the first pass it holds only
        // defaults, hence the passes > 1 test below.
        const PassReport previous = series.last;
        series.last = runPass(series.passes + 1);
        ++series.passes;
        series.totalFilesCopied += series.last.filesCopied;
        series.totalFilesRemoved += series.last.filesRemoved;
        series.totalFoldersRemoved += series.last.foldersRemoved;
        series.totalBytesCopied += series.last.bytesCopied;
        const PassReport& pass = series.last;
        // The order of the tests matters: a stop outranks every other ending, and a job that does
        // not repeat ends as Once even when its pass found differences.
        if (pass.stopped || pass.runResult == RunResult::Stopped || stopAsked()) {
            series.end = PassesEnd::Stopped;
        } else if (pass.stopCameLate) {
            series.end = PassesEnd::FinishedBeforeStop;
        } else if (!settings.repeat) {
            series.end = PassesEnd::Once;
        } else if (!pass.differences) {
            series.end = PassesEnd::NoDifferences;
        } else if (series.passes > 1 && StuckOnTheSameFailures(pass, previous)) {
            // With maxPasses 3, a third pass that repeats the second's failures and changes
            // nothing ends as SameFailures, not PassLimit.
            series.end = PassesEnd::SameFailures;
        } else if (series.passes >= settings.maxPasses) {
            series.end = PassesEnd::PassLimit;
        } else {
            continue;
        }
        return series;
    }
}

}  // namespace velunor
