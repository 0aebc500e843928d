#pragma once
// Copy progress dialog (template 102): the modal dialog one copy pass lives in. It runs the
// pass on its own thread, shows the share being copied and the running file count, asks
// before stopping, and ends with OK exactly when the pass was not stopped and found
// differences. It ends with its copy thread still running only when a stop has not ended
// the run within kStopLimitMs: that thread is stuck in a call that only a server can end,
// and is left to it with the job it works on.
#include <QElapsedTimer>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <utility>
#include <functional>
#include <memory>

#include "dialogs/template_dialog.h"
#include "engine/base/copy_job.h"
#include "platform/thread.h"

namespace velunor {

class CCopyDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // What runs the pass on the copy thread; CopyThread unless a test gives another.
    using RunRoutine = std::function<uint32_t(CopyJob&)>;

    explicit CCopyDlg(QWidget* parent = nullptr, RunRoutine routine = {});
    // The pass of `job`, a record filled before the dialog is shown.
    CCopyDlg(QWidget* parent, std::shared_ptr<CopyJob> job, RunRoutine routine = {});
    ~CCopyDlg() override;

    // The job record: filled before the dialog is shown; after it has ended, `sources`
    // as the run left them.
    CopyJob& Job() { return job; }
    uint64_t ProcessedFiles() const { return processedFiles; }
    // The pass this dialog runs when passes repeat (1 for the first); shown from the second,
    // and from the first when the job may repeat.
    void SetPassNumber(int number, bool repeating = false) {
        passNumber = number;
        passesRepeat = repeating;
    }

    // True once the user has answered はい to "コピー処理を中止しますか?" and the run stopped.
    // A question the run's end overtakes closes unanswered: the pass finished.
    bool StopConfirmed() const { return stopConfirmed; }
    // True when 中止 was pressed but the run ended before the stop reached it (the question
    // closed by the run's end, or はい while the run was already ending): the pass's own
    // result stands, and no further pass should start.
    bool StopCameLate() const { return stopCameLate; }

    // "中止", Escape and the close box: ask, then request the stop. The dialog stays open
    // until the run reports its end.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void OnInitDialog();
    void StartCopyThread();
    // The stop did not end the run in time: ends its logs as stopped and the dialog.
    void AbandonRun();
    // True when no copy thread is left; otherwise requests the stop and returns false.
    bool StopRequest();
    // Redraws the count and the progress details from the run's counters.
    void RefreshProgress();
    void ShowCurrentFile();
    // The sources' totals, the share of them dealt with, and the time left.
    void ShowTotals();
    uint64_t CurrentRate(uint64_t bytes);

    // Shared with the copy thread, which may outlive the dialog (see AbandonRun).
    std::shared_ptr<CopyJob> jobHolder;
    CopyJob& job;
    RunRoutine runRoutine;
    uint64_t processedFiles = 0;
    bool initialised = false;
    std::unique_ptr<platform::Thread> copyThread;
    QIcon serverShareIcon;
    QIcon folderIcon;
    QTimer countTimer;
    int passNumber = 1;
    bool passesRepeat = false;
    bool stopConfirmed = false;
    bool stopCameLate = false;
    bool runFinished = false;
    // "コピー処理を中止しますか?" while it is open; the run's end closes it.
    QPointer<QMessageBox> stopQuestion;
    QElapsedTimer runClock;
    // Recent (milliseconds since start, bytes) readings: the current rate is taken over them.
    std::deque<std::pair<int64_t, uint64_t>> rateSamples;
    QString shownFile;
};

}  // namespace velunor
