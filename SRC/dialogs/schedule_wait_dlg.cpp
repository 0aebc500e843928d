#include "dialogs/schedule_wait_dlg.h"

#include <QPushButton>
#include <algorithm>
#include <ctime>

#include "dialogs/qt_strings.h"
#include "engine/job/job_checks.h"
#include "engine/copy/progress_estimate.h"
#include "ui_schedule_wait_dialog.h"

namespace velunor {

namespace {
constexpr int kCancelButton = 2;
constexpr int kTimeDisplay = 1055;
constexpr int kNowDisplay = 1056;
constexpr int kLeftDisplay = 1057;
constexpr std::size_t kMaxDisplayLength = 128;
constexpr int kClockRefreshMs = 1000;
}  // namespace

QString FormatTimeLeft(std::int64_t scheduledTime, std::int64_t now) {
    const std::int64_t left = std::max<std::int64_t>(0, scheduledTime - now);
    const std::int64_t days = left / 86400;
    if (days == 0) return QString::fromStdString(FormatDuration(left));
    // Beside days the rest always has its hours, so "3 日 0:00:05" never reads as minutes.
    const std::int64_t rest = left % 86400;
    const QString clock = QStringLiteral("%1:%2:%3")
                              .arg(rest / 3600)
                              .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                              .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return UiText(IDS_DAYS_AND_TIME).arg(days).arg(clock);
}

QString FormatScheduledTime(std::int64_t seconds) {
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return QString();
    char buffer[kMaxDisplayLength * 4];
    const std::size_t length = std::strftime(buffer, sizeof buffer, LoadString(IDS_TIME_FORMAT).c_str(), &local);
    const QString text = QString::fromUtf8(buffer, static_cast<qsizetype>(length));
    if (length == 0 || static_cast<std::size_t>(text.size()) >= kMaxDisplayLength) return QString();
    return text;
}

int32_t ScheduleWaitThread(std::int64_t scheduledTime, platform::Event& stop, platform::MessageTarget& window,
                           uint32_t pollMs) {
    // The first look is immediate, so a time already past ends the wait at once. Waiting
    // on the stop event instead of sleeping lets "中止" end the wait without delay.
    if (stop.Wait(0)) return 1;
    for (;;) {
        if (ScheduledTimeReached(scheduledTime)) {
            window.post(platform::WM_SCHEDULE_REACHED, 0, 0);
            return 0;
        }
        // The event resets itself when a wait succeeds, so the thread must return here; a second
        // wait would not see the same stop.
        if (stop.Wait(pollMs)) return 1;
    }
}

CScheduleWaitDlg::CScheduleWaitDlg(QWidget* parent) : CTemplateDialog(parent) {
    Ui::ScheduleWaitDialog form;
    form.setupUi(this);
    ApplyTemplate();
    connect(ControlAs<QPushButton>(kCancelButton), &QPushButton::clicked, this, &CScheduleWaitDlg::reject);
    clockTimer.setInterval(kClockRefreshMs);
    connect(&clockTimer, &QTimer::timeout, this, &CScheduleWaitDlg::ShowClock);
}

void CScheduleWaitDlg::ShowClock() {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    SetControlText(kNowDisplay, FormatScheduledTime(now));
    SetControlText(kLeftDisplay, FormatTimeLeft(scheduledTime, now));
}

// Without the stop signal, destroying the thread object would block until the scheduled time.
CScheduleWaitDlg::~CScheduleWaitDlg() { StopWaitThread(); }

void CScheduleWaitDlg::SetScheduledTime(std::int64_t seconds) {
    scheduledTime = seconds;
    SetControlText(kTimeDisplay, FormatScheduledTime(seconds));
    ShowControl(kTimeDisplay, true);
}

void CScheduleWaitDlg::showEvent(QShowEvent* event) {
    CTemplateDialog::showEvent(event);
    if (started) return;
    started = true;
    ShowClock();
    clockTimer.start();
    StartWaitThread();
}

void CScheduleWaitDlg::StartWaitThread() {
    StopWaitThread();
    stopEvent = std::make_unique<platform::Event>(platform::Event::ResetMode::Auto);
    waitThread = std::make_unique<platform::Thread>();
    // The thread gets copies and a shared window, never `this`. The raw event pointer stays valid
    // because StopWaitThread joins before it frees the event. A later SetScheduledTime does not
    // reach a running thread.
    const std::int64_t when = scheduledTime;
    platform::Event* stop = stopEvent.get();
    auto window = SharedMessageWindow();
    if (!waitThread->Start([when, stop, window] { return ScheduleWaitThread(when, *stop, *window); }))
        waitThread.reset();
}

void CScheduleWaitDlg::StopWaitThread() {
    if (waitThread) {
        stopEvent->Set();
        waitThread.reset();  // joins: the thread reads the event until it ends
    }
    stopEvent.reset();
}

void CScheduleWaitDlg::OnWindowMessage(uint32_t message, uintptr_t, intptr_t) {
    // A message posted just before a cancel can arrive after the dialog has closed; the visibility
    // test keeps it from turning the cancel into OK.
    if (message == platform::WM_SCHEDULE_REACHED && isVisible()) accept();
}

void CScheduleWaitDlg::reject() {
    clockTimer.stop();
    StopWaitThread();
    CTemplateDialog::reject();
}

}  // namespace velunor
