#include "dialogs/copy_dlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>

#include "dialogs/message_box.h"
#include "dialogs/progress_text.h"
#include "dialogs/qt_strings.h"
#include "dialogs/stock_icons.h"
#include "engine/job/copy_run.h"
#include "engine/job/job_run.h"
#include "engine/copy/progress_estimate.h"
#include "res/strings.h"
#include "ui_copy_dialog.h"

namespace velunor {

namespace {
enum : int { kCancelButton = 2, kSourceIcon = 1035, kSourcePath = 1036, kDestIcon = 1037, kDestPath = 1038,
             kFileCount = 1039, kPassNumber = 1070, kCurrentFile = 1071, kBytesCopied = 1072, kRate = 1073,
             kElapsed = 1074, kOutcomes = 1075, kFilesInFlight = 1076, kProgressBar = 1040,
             kTotals = 1077, kTimeLeft = 1078 };
// A few times a second: often enough to see a large file move, rarely enough to cost nothing.
constexpr int kCountRefreshMs = 250;
// The current rate is the rate over this last stretch of the run.
constexpr int64_t kRateWindowMs = 3000;
constexpr unsigned long kStopPollMs = 100;
// The folder the share goes into, as the user would look for it: its own folder below
// the destination, unless the share goes into the destination's root.
std::string DestinationOfShare(const CopyJob& job, const CShare& share) {
    if (!job.perShareFolder) return job.destination.Root();
    const char separator = job.destination.IsShare() ? '\\' : '/';
    std::string root = job.destination.Root();
    while (root.size() > 1 && root.back() == separator) root.pop_back();
    return root + separator + share.shareName;
}

}  // namespace

CCopyDlg::CCopyDlg(QWidget* parent, RunRoutine routine)
    : CCopyDlg(parent, std::make_shared<CopyJob>(), std::move(routine)) {}

CCopyDlg::CCopyDlg(QWidget* parent, std::shared_ptr<CopyJob> record, RunRoutine routine)
    : CTemplateDialog(parent),
      jobHolder(std::move(record)),
      job(*jobHolder),
      runRoutine(routine ? std::move(routine) : RunRoutine([](CopyJob& j) { return CopyThread(j); })),
      serverShareIcon(LoadStockIcon(StockIcon::ServerShare)),
      folderIcon(LoadStockIcon(StockIcon::Folder)) {
    Ui::CopyDialog form;
    form.setupUi(this);
    ApplyTemplate();
    connect(ControlAs<QPushButton>(kCancelButton), &QPushButton::clicked, this, &CCopyDlg::reject);
    countTimer.setInterval(kCountRefreshMs);
    connect(&countTimer, &QTimer::timeout, this, &CCopyDlg::RefreshProgress);
}

CCopyDlg::~CCopyDlg() {
    // Normally the run has already posted its last message; on any other way out the
    // run is told to stop and the thread object joins it before the job goes away.
    if (copyThread && !copyThread->WaitEnd(0)) job.RequestStop();
    copyThread.reset();
}

void CCopyDlg::showEvent(QShowEvent* event) {
    CTemplateDialog::showEvent(event);
    if (initialised) return;
    initialised = true;
    OnInitDialog();
}

void CCopyDlg::OnInitDialog() {
    SetControlIcon(kSourceIcon, serverShareIcon);
    SetControlIcon(kDestIcon, job.destination.IsShare() ? serverShareIcon : folderIcon);
    if (passNumber > 1 || passesRepeat) {
        SetControlText(kPassNumber, UiText(IDS_PASS_NUMBER).arg(passNumber));
        ShowControl(kPassNumber, true);
    }
    runClock.start();
    RefreshProgress();
    ShowControl(kFileCount, true);
    countTimer.start();
    StartCopyThread();
}

void CCopyDlg::RefreshProgress() {
    SetControlText(kFileCount, QString::number(processedFiles));
    const uint64_t bytes = job.bytesCopied.load();
    SetControlText(kBytesCopied, FormatBytes(bytes));
    SetControlText(kRate, FormatRate(CurrentRate(bytes)));
    SetControlText(kElapsed, FormatElapsed(runClock.isValid() ? runClock.elapsed() / 1000 : 0));
    const CopyProgress& progress = job.progress;
    SetControlText(kOutcomes, QStringLiteral("%1 / %2 / %3")
                                  .arg(progress.filesCopied.load())
                                  .arg(progress.filesSkipped.load())
                                  .arg(progress.filesFailed.load()));
    ShowCurrentFile();
    ShowTotals();
}

void CCopyDlg::ShowTotals() {
    const double seconds = runClock.isValid() ? static_cast<double>(runClock.elapsed()) / 1000.0 : 0.0;
    const ProgressReading reading = ReadProgress(job.progress, seconds);
    const ProgressEstimate estimate = EstimateProgress(reading);
    auto* bar = ControlAs<QProgressBar>(kProgressBar);
    if (!estimate.percent) {
        // Until the count is done the bar only says that the run is alive.
        SetControlText(kTotals, UiText(IDS_CALCULATING));
        SetControlText(kTimeLeft, UiText(IDS_CALCULATING));
        return;
    }
    SetControlText(kTotals, UiText(IDS_TOTALS_FORMAT).arg(reading.totalFiles).arg(FormatBytes(reading.totalBytes)));
    // Each figure against its own total: the files dealt with against the files, the data
    // dealt with (copied or found unchanged) against the data.
    SetControlText(kFileCount, UiText(IDS_TOTALS_FORMAT).arg(processedFiles).arg(reading.totalFiles));
    SetControlText(kBytesCopied, UiText(IDS_BYTES_AGAINST_TOTAL)
                                     .arg(FormatBytes(job.bytesCopied.load()))
                                     .arg(FormatBytes(std::min(reading.bytesDone, reading.totalBytes)))
                                     .arg(FormatBytes(reading.totalBytes)));
    SetControlText(kTimeLeft, estimate.secondsLeft ? FormatElapsed(static_cast<int64_t>(*estimate.secondsLeft))
                                                   : UiText(IDS_CALCULATING));
    if (bar->maximum() != 100) {
        bar->setRange(0, 100);
        bar->setTextVisible(true);
    }
    bar->setValue(*estimate.percent);
}

void CCopyDlg::ShowCurrentFile() {
    const CopyProgress::Shown shown = job.progress.Current();
    // One file at a time needs no count.
    if (shown.inFlight > 1) SetControlText(kFilesInFlight, UiText(IDS_FILES_IN_FLIGHT).arg(shown.inFlight));
    ShowControl(kFilesInFlight, shown.inFlight > 1);
    const QString path = QString::fromStdString(shown.path);
    auto* label = ControlAs<QLabel>(kCurrentFile);
    if (path.isEmpty()) {
        label->clear();
        return;
    }
    // A long path keeps its share and its file name; the middle gives way.
    label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, label->width()));
    if (path != shownFile) label->setToolTip(path);
    shownFile = path;
}

uint64_t CCopyDlg::CurrentRate(uint64_t bytes) {
    const int64_t now = runClock.isValid() ? runClock.elapsed() : 0;
    rateSamples.emplace_back(now, bytes);
    while (rateSamples.size() > 2 && now - rateSamples[1].first >= kRateWindowMs) rateSamples.pop_front();
    const auto& [since, bytesThen] = rateSamples.front();
    if (now <= since || bytes < bytesThen) return 0;
    return (bytes - bytesThen) * 1000 / static_cast<uint64_t>(now - since);
}

void CCopyDlg::StartCopyThread() {
    while (!StopRequest()) QThread::msleep(kStopPollMs);
    job.window = &MessageWindow();
    copyThread = std::make_unique<platform::Thread>();
    // The thread holds what it uses, so a thread left behind by AbandonRun never
    // reaches into a dialog that is gone.
    if (!copyThread->Start([routine = runRoutine, holder = jobHolder, box = SharedMessageWindow()] {
            return static_cast<int32_t>(routine(*holder));
        })) {
        // Without a thread no run happens: end as a pass that found nothing to do.
        copyThread.reset();
        done(QDialog::Rejected);
    }
}

bool CCopyDlg::StopRequest() {
    if (!copyThread) return true;
    job.RequestStop();
    if (!copyThread->WaitEnd(0)) return false;
    copyThread.reset();
    return true;
}

void CCopyDlg::reject() {
    if (!IsControlEnabled(kCancelButton) || runFinished) return;  // the stop has been asked for already
    QMessageBox question(QMessageBox::Question, UiText(IDS_APP_TITLE), UiText(IDS_CONFIRM_CANCEL),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setTextFormat(Qt::PlainText);
    stopQuestion = &question;
    const bool yes = question.exec() == QMessageBox::Yes;
    stopQuestion = nullptr;
    if (runFinished) {
        // The pass ended while the user was asked: there is nothing left to stop, and its
        // logs say how it ended.
        stopCameLate = true;
        return;
    }
    if (!yes) return;
    stopConfirmed = true;
    EnableControl(kCancelButton, false);
    if (!StopRequest()) QTimer::singleShot(kStopLimitMs, this, &CCopyDlg::AbandonRun);
}

void CCopyDlg::AbandonRun() {
    if (!copyThread || copyThread->WaitEnd(0)) return;  // the run ended meanwhile
    AbandonStuckRun(job);
    // Never joined: its call may never return. It ends with the process.
    (void)copyThread.release();
    countTimer.stop();
    RefreshProgress();
    done(QDialog::Rejected);
}

void CCopyDlg::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case platform::WM_COPY_FILE_DONE:
            ++processedFiles;  // shown by the timer
            break;
        case platform::WM_COPY_SHARE_BEGIN:
            if (wParam < job.sources.size()) {
                SetControlText(kSourcePath, QString::fromStdString(job.sources[wParam].GetRemoteName()));
                SetControlText(kDestPath, QString::fromStdString(DestinationOfShare(job, job.sources[wParam])));
                ShowControl(kSourcePath, true);
                ShowControl(kDestPath, true);
            }
            break;
        case platform::WM_COPY_FINISHED:
            // The run's last message: its thread is about to end. The dialog ends only
            // after it has, so no caller reads the job while a run still uses it.
            if (copyThread && !copyThread->WaitEnd(0)) {
                job.RequestStop();
                copyThread->WaitEnd(platform::kWaitInfinite);
            }
            runFinished = true;
            // A stop question still open is moot: the pass has ended as its logs say.
            if (stopQuestion) stopQuestion->done(QMessageBox::No);
            // はい came while the run was already ending, and the run did not stop.
            if (stopConfirmed && wParam == 0) {
                stopConfirmed = false;
                stopCameLate = true;
            }
            countTimer.stop();
            RefreshProgress();
            done(wParam == 0 && lParam != 0 ? QDialog::Accepted : QDialog::Rejected);
            break;
        default:
            break;
    }
}

}  // namespace velunor
