#include "app/pass_outcome.h"

#include <QStringList>

#include "app/velunor_app.h"
#include "dialogs/desktop_open.h"
#include "dialogs/qt_strings.h"

namespace velunor {

namespace {

enum : int { kRunDone = 0, kRunFailed = 1, kRunStopped = 2 };

int RunWordId(int runResult) {
    if (runResult == kRunDone) return IDS_RUN_DONE;
    if (runResult == kRunStopped) return IDS_RUN_CANCELLED;
    return IDS_RUN_ERROR;
}

QString Line(int labelId, const QString& value) { return UiText(labelId) + QStringLiteral(": ") + value; }

}  // namespace

QString OutcomeDetails(const PassOutcome& outcome) {
    if (outcome.passes == 0) return {};
    QStringList lines;
    lines << Line(IDS_LABEL_RESULT, UiText(RunWordId(outcome.runResult)));
    lines << Line(IDS_COUNT_FILES_COPIED, QString::number(outcome.filesCopied));
    lines << Line(IDS_COUNT_FILES_SKIPPED, QString::number(outcome.filesSkipped));
    lines << Line(IDS_COUNT_FILES_FAILED, QString::number(outcome.filesFailed));
    if (outcome.foldersNotListed > 0) lines << Line(IDS_FOLDERS_NOT_LISTED, QString::number(outcome.foldersNotListed));
    if (outcome.passes > 1) lines << Line(IDS_PASS_COUNT, QString::number(outcome.passes));
    if (!outcome.summaryLogPath.isEmpty()) lines << Line(IDS_SUMMARY_LOG, outcome.summaryLogPath);
    return lines.join(QLatin1Char('\n'));
}

void ShowOutcome(QWidget* parent, const PassOutcome& outcome) {
    const bool clean = outcome.passes == 0 || outcome.runResult == kRunDone;
    const QString action = outcome.resultLogPath.isEmpty() ? QString() : UiText(IDS_OPEN_RESULT_LOG);
    const bool openLog = CVelunorApp::DoMessageBoxWithAction(
        parent, UiText(IDS_COPY_COMPLETE), OutcomeDetails(outcome),
        clean ? QMessageBox::Information : QMessageBox::Warning, action);
    if (openLog) OpenOnDesktop(parent, outcome.resultLogPath);
}

}  // namespace velunor
