#include "dialogs/copy_dlg.h"

#include <QPushButton>
#include <QThread>

#include "app/velunor_app.h"
#include "dialogs/stock_icons.h"
#include "engine/copy_run.h"
#include "res/strings.h"
#include "ui_copy_dialog.h"

namespace velunor {

namespace {
enum : int { kCancelButton = 2, kSourceIcon = 1035, kSourcePath = 1036, kDestIcon = 1037, kDestPath = 1038,
             kFileCount = 1039 };
constexpr int kCountRefreshMs = 1000;
constexpr unsigned long kStopPollMs = 100;
}  // namespace

CCopyDlg::CCopyDlg(QWidget* parent, RunRoutine routine)
    : CTemplateDialog(parent),
      runRoutine(routine ? std::move(routine) : RunRoutine([](CopyJob& j) { return CopyThread(j); })),
      serverShareIcon(LoadStockIcon(StockIcon::ServerShare)),
      folderIcon(LoadStockIcon(StockIcon::Folder)) {
    Ui::CopyDialog form;
    form.setupUi(this);
    ApplyTemplate();
    connect(ControlAs<QPushButton>(kCancelButton), &QPushButton::clicked, this, &CCopyDlg::reject);
    countTimer.setInterval(kCountRefreshMs);
    connect(&countTimer, &QTimer::timeout, this, &CCopyDlg::ShowFileCount);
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
    SetControlIcon(kDestIcon, job.destHost.empty() ? folderIcon : serverShareIcon);
    ShowFileCount();
    ShowControl(kFileCount, true);
    countTimer.start();
    StartCopyThread();
}

void CCopyDlg::ShowFileCount() { SetControlText(kFileCount, QString::number(processedFiles)); }

void CCopyDlg::StartCopyThread() {
    while (!StopRequest()) QThread::msleep(kStopPollMs);
    job.window = &MessageWindow();
    copyThread = std::make_unique<platform::Thread>();
    if (!copyThread->Start([this] { return static_cast<int32_t>(runRoutine(job)); })) {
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
    if (!IsControlEnabled(kCancelButton)) return;  // the stop has been asked for already
    if (!CVelunorApp::AskYesNo(this, IDS_CONFIRM_CANCEL)) return;
    EnableControl(kCancelButton, false);
    StopRequest();
}

void CCopyDlg::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case platform::WM_COPY_FILE_DONE:
            ++processedFiles;  // shown by the timer
            break;
        case platform::WM_COPY_SHARE_BEGIN:
            if (wParam < job.sources.size()) {
                SetControlText(kSourcePath, QString::fromStdString(job.sources[wParam].GetRemoteName()));
                SetControlText(kDestPath, QString::fromStdString(job.destRoot));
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
            countTimer.stop();
            done(wParam == 0 && lParam != 0 ? QDialog::Accepted : QDialog::Rejected);
            break;
        default:
            break;
    }
}

}  // namespace velunor
