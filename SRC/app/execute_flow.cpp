// The Execute command of the main dialog: the job its controls state, the checks and
// the passes, then the outcome.
#include <QDateEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QTimeEdit>

#include "app/copy_dialog_passes.h"
#include "app/execute_questions.h"
#include "app/main_controls.h"
#include "app/pass_outcome.h"
#include "app/velunor_app.h"
#include "app/velunor_dlg.h"
#include "engine/copy/byte_rate.h"
#include "engine/job/job_checks.h"
#include "engine/job/job_preparation.h"
#include "engine/job/job_run.h"
#include "engine/base/name_patterns.h"
#include "dialogs/message_box.h"
#include "res/strings.h"

namespace velunor {

namespace {

std::string Text(const QString& text) { return text.toStdString(); }

int PatternFaultTextId(PatternFault fault) {
    switch (fault) {
        case PatternFault::UnclosedClass: return IDS_ERR_PATTERN_UNCLOSED_CLASS;
        case PatternFault::BadPathPart: return IDS_ERR_PATTERN_BAD_PATH_PART;
        default: break;
    }
    return IDS_ERR_PATTERN_EMPTY;
}

// A pattern of 「除外する名前」 that cannot be used is said, named, before any check
// connects or asks anything, as velunor-cli refuses it among its arguments.
bool PatternsUsable(QWidget* dialog, const std::vector<std::string>& patterns) {
    NamePatterns parsed;
    PatternError bad;
    if (NamePatterns::Parse(patterns, parsed, bad)) return true;
    DoMessageBox(dialog, QString::fromStdString(FormatString(PatternFaultTextId(bad.fault), bad.pattern)),
                 QMessageBox::Critical, QMessageBox::Ok);
    return false;
}

}  // namespace

void CVelunorDlg::OnExecute() {
    SetControlsEnabled(false);
    ExecuteJob();
    SetControlsEnabled(true);
}

bool CVelunorDlg::DescribeUsableJob(JobDescription& job) {
    uint64_t rate = 0;
    const std::string rateText = Text(ControlText(IDC_BANDWIDTH_LIMIT).trimmed());
    if (!rateText.empty() && !ParseMegabytesPerSecond(rateText, rate)) {
        CVelunorApp::ShowError(this, IDS_BAD_BANDWIDTH_LIMIT);
        return false;
    }
    job = DescribeJob();
    return PatternsUsable(this, job.excludePatterns);
}

void CVelunorDlg::ExecuteJob() {
    JobDescription job;
    if (!DescribeUsableJob(job)) return;
    ExecuteQuestions questions(*this);
    PreparedJob prepared;
    if (PrepareJob(job, questions, prepared) != JobCheckResult::Copy) return;

    CopyDialogPasses passes(this);
    const JobReport report = RunJob(job, prepared, passes);
    JobOutcome outcome =
        OutcomeOf(report.series, job.repeat.maxPasses, QString::fromStdString(report.resultLogPath),
                  QString::fromStdString(report.summaryLogPath), QString::fromStdString(report.errorListPath));
    outcome.preview = job.preview;
    outcome.mirror = job.mirror;
    for (const std::string& share : job.skippedShares) outcome.skippedShares << QString::fromStdString(share);
    // A preview wrote nothing: there is no copy to verify yet.
    if (report.series.passes > 0 && !job.preview) outcome.verify = VerifyJobOf(job, prepared);
    ShowOutcome(this, outcome);
    SetChecked(IDC_SCHEDULE, false);
}

JobDescription CVelunorDlg::DescribeJob() const {
    JobDescription job;
    job.sourceHost = Text(ControlText(IDC_SRC_HOST));
    const std::string user = Text(ControlText(IDC_SRC_USER));
    const std::string password = Text(ControlText(IDC_SRC_PASSWORD));
    const auto* shares = ControlAs<QListWidget>(IDC_SRC_SHARES);
    for (int row = 0; row < shares->count(); ++row) {
        const QListWidgetItem* item = shares->item(row);
        if (item->checkState() == Qt::Checked)
            job.sources.push_back(MakeShare(job.sourceHost, Text(item->text()), user, password));
    }
    if (destKind == Destination::Kind::Share) {
        job.destHost = Text(ControlText(IDC_DEST_HOST));
        job.destShare = Text(ControlText(IDC_DEST_SHARE));
        job.destUser = Text(ControlText(IDC_DEST_USER));
        job.destPassword = Text(ControlText(IDC_DEST_PASSWORD));
        job.perShareFolder = IsChecked(IDC_PER_SHARE_FOLDER);
    } else {
        job.destDir = Text(ControlText(IDC_DEST_FOLDER));
    }
    job.forceFullCopy = IsChecked(IDC_FORCE_FULL_COPY);
    job.copyAcl = IsChecked(IDC_COPY_ACL);
    job.recordCopiedFiles = IsChecked(IDC_RECORD_COPIED);
    job.preview = IsChecked(IDC_PREVIEW);
    job.sourceSmb1 = IsChecked(IDC_SOURCE_SMB1);
    job.mirror = IsChecked(IDC_MIRROR);
    job.excludePatterns = SplitPatternList(Text(ControlText(IDC_EXCLUDE_PATTERNS)));
    job.folderTimes = IsChecked(IDC_FOLDER_TIMES);
    // Empty, or refused at Execute: no limit.
    ParseMegabytesPerSecond(Text(ControlText(IDC_BANDWIDTH_LIMIT)), job.bandwidthLimit);
    // A preview changes nothing: one pass says all it can.
    job.repeat = RepeatSettings{IsChecked(IDC_REPEAT) && !job.preview, kDefaultMaxPasses};
    job.logFolder = Text(ControlText(IDC_LOG_FOLDER));
    if (IsChecked(IDC_SCHEDULE)) job.scheduledTime = BuildScheduledTime();
    return job;
}

void CVelunorDlg::WriteBackAccount(int userId, int passwordId, const std::string& user,
                                   const std::string& password) {
    // The boxes' own handlers would re-enable controls in the middle of the command.
    const QSignalBlocker userBlocker(Control(userId));
    const QSignalBlocker passwordBlocker(Control(passwordId));
    SetControlText(userId, QString::fromStdString(user));
    SetControlText(passwordId, QString::fromStdString(password));
}

int64_t CVelunorDlg::BuildScheduledTime() const {
    const QDate date = ControlAs<QDateEdit>(IDC_SCHEDULE_DATE)->date();
    const QTime time = ControlAs<QTimeEdit>(IDC_SCHEDULE_TIME)->time();
    return LocalTimeToSeconds(date.year(), date.month(), date.day(), time.hour(), time.minute());
}

}  // namespace velunor
