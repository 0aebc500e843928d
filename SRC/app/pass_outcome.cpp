#include "app/pass_outcome.h"

#include <QStringList>

#include "app/velunor_app.h"
#include "dialogs/desktop_open.h"
#include "dialogs/error_list_dlg.h"
#include "dialogs/progress_text.h"
#include "dialogs/qt_strings.h"
#include "dialogs/verify_run_dlg.h"

namespace velunor {

namespace {

int RunWordId(RunResult runResult) {
    if (runResult == RunResult::Done) return IDS_RUN_DONE;
    if (runResult == RunResult::Stopped) return IDS_RUN_CANCELLED;
    return IDS_RUN_ERROR;
}

// The job as a whole: a stop confirmed after the last pass had ended still stops it.
RunResult JobResult(const JobOutcome& outcome) {
    return outcome.end == PassesEnd::Stopped ? RunResult::Stopped : outcome.runResult;
}

QString Line(int labelId, const QString& value) { return UiText(labelId) + QStringLiteral(": ") + value; }

}  // namespace

JobOutcome OutcomeOf(const PassSeries& series, int maxPasses, const QString& resultLogPath,
                      const QString& summaryLogPath, const QString& errorListPath) {
    JobOutcome outcome;
    outcome.passes = series.passes;
    outcome.runResult = series.last.runResult;
    outcome.end = series.end;
    outcome.maxPasses = maxPasses;
    outcome.filesCopied = series.last.filesCopied;
    outcome.filesSkipped = series.last.filesSkipped;
    outcome.filesFailed = series.last.filesFailed;
    outcome.bytesCopied = series.last.bytesCopied;
    outcome.foldersNotListed = series.last.foldersNotListed;
    outcome.totalFilesCopied = series.totalFilesCopied;
    outcome.totalBytesCopied = series.totalBytesCopied;
    outcome.totalFilesRemoved = series.totalFilesRemoved;
    outcome.totalFoldersRemoved = series.totalFoldersRemoved;
    outcome.resultLogPath = resultLogPath;
    outcome.summaryLogPath = summaryLogPath;
    if (!series.last.failures.Empty()) outcome.errorListPath = errorListPath;
    return outcome;
}

int OutcomeSentenceId(const JobOutcome& outcome) {
    if (outcome.preview) return IDS_PREVIEW_COMPLETE;
    if (outcome.passes == 0) return IDS_COPY_COMPLETE;
    switch (JobResult(outcome)) {
        case RunResult::Done:
            return IDS_COPY_COMPLETE;
        case RunResult::Stopped:
            return IDS_COPY_STOPPED;
        case RunResult::Failed:
            break;
    }
    return IDS_COPY_FAILED;
}

QString OutcomeDetails(const JobOutcome& outcome) {
    if (outcome.passes == 0) return {};
    QStringList lines;
    if (outcome.end == PassesEnd::SameFailures) lines << UiText(IDS_REPEAT_SAME_FAILURES);
    if (outcome.end == PassesEnd::PassLimit) lines << UiText(IDS_REPEAT_PASS_LIMIT).arg(outcome.maxPasses);
    if (outcome.end == PassesEnd::FinishedBeforeStop) lines << UiText(IDS_STOP_CAME_LATE);
    // What the whole job did first: over several passes its totals, and any share it left
    // out; then how its last pass went.
    if (outcome.passes > 1) {
        lines << Line(IDS_PASS_COUNT, QString::number(outcome.passes));
        lines << Line(IDS_TOTAL_FILES_COPIED, QString::number(outcome.totalFilesCopied));
        lines << Line(IDS_TOTAL_BYTES_COPIED, FormatBytes(outcome.totalBytesCopied));
    }
    for (const QString& share : outcome.skippedShares) lines << Line(IDS_SKIPPED_SHARE, share);
    if (outcome.passes > 1) lines << UiText(IDS_LAST_PASS_HEADING).arg(outcome.passes);
    lines << Line(IDS_LABEL_RESULT, UiText(RunWordId(outcome.runResult)));
    // A preview copied nothing: its counts are what the copy would do.
    const bool preview = outcome.preview;
    lines << Line(preview ? IDS_COUNT_FILES_TO_COPY : IDS_COUNT_FILES_COPIED, QString::number(outcome.filesCopied));
    lines << Line(preview ? IDS_BYTES_TO_COPY : IDS_BYTES_COPIED, FormatBytes(outcome.bytesCopied));
    lines << Line(preview ? IDS_COUNT_FILES_TO_SKIP : IDS_COUNT_FILES_SKIPPED, QString::number(outcome.filesSkipped));
    lines << Line(IDS_COUNT_FILES_FAILED, QString::number(outcome.filesFailed));
    if (outcome.mirror) {
        lines << Line(preview ? IDS_COUNT_FILES_TO_REMOVE : IDS_COUNT_FILES_REMOVED,
                      QString::number(outcome.totalFilesRemoved));
        lines << Line(preview ? IDS_COUNT_FOLDERS_TO_REMOVE : IDS_COUNT_FOLDERS_REMOVED,
                      QString::number(outcome.totalFoldersRemoved));
    }
    if (outcome.foldersNotListed > 0) lines << Line(IDS_FOLDERS_NOT_LISTED, QString::number(outcome.foldersNotListed));
    if (!outcome.summaryLogPath.isEmpty()) lines << Line(IDS_SUMMARY_LOG, outcome.summaryLogPath);
    if (!outcome.errorListPath.isEmpty()) lines << Line(IDS_ERROR_LIST, outcome.errorListPath);
    return lines.join(QLatin1Char('\n'));
}

void ShowOutcome(QWidget* parent, const JobOutcome& outcome) {
    // A share left out is worth a second look even when the rest went well.
    const bool clean = (outcome.passes == 0 || JobResult(outcome) == RunResult::Done) && outcome.skippedShares.isEmpty();
    const QStringList actions{outcome.resultLogPath.isEmpty() ? QString() : UiText(IDS_OPEN_RESULT_LOG),
                              outcome.errorListPath.isEmpty() ? QString() : UiText(IDS_SHOW_ERRORS),
                              outcome.verify ? UiText(IDS_VERIFY_BUTTON) : QString()};
    bool compareContent = false;
    // The list and a verify return to the message, so the result log can still be opened after them.
    for (;;) {
        const int chosen = CVelunorApp::DoMessageBoxWithActions(
            parent, UiText(OutcomeSentenceId(outcome)), OutcomeDetails(outcome),
            clean ? QMessageBox::Information : QMessageBox::Warning, actions, UiText(IDS_VERIFY_CONTENT_CHECK),
            outcome.verify ? &compareContent : nullptr);
        if (chosen == 0) OpenOnDesktop(parent, outcome.resultLogPath);
        if (chosen == 1) {
            CErrorListDlg list(parent, outcome.errorListPath);
            list.exec();
        }
        if (chosen == 2) {
            VerifyJob job = *outcome.verify;
            job.compareContent = compareContent;
            ShowVerifyResult(parent, RunVerifyShowingProgress(parent, job));
        }
        if (chosen != 1 && chosen != 2) return;
    }
}

}  // namespace velunor
