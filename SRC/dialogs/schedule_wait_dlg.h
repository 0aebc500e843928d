#pragma once
// Scheduled-start wait dialog (template 106): shows the scheduled time and waits, with a
// thread that looks at the clock once a second, until that time has passed (OK); "中止"
// abandons the wait (Cancel).
#include <QTimer>
#include <cstdint>
#include <memory>

#include "dialogs/template_dialog.h"
#include "platform/events.h"
#include "platform/thread.h"

namespace velunor {

class CScheduleWaitDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CScheduleWaitDlg(QWidget* parent = nullptr);
    ~CScheduleWaitDlg() override;

    // Seconds since 1970-01-01 00:00:00 UTC; shown in 1055 as local time. Set before the
    // dialog is shown.
    void SetScheduledTime(std::int64_t seconds);
    std::int64_t ScheduledTime() const { return scheduledTime; }

    // "中止", Escape and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void StartWaitThread();
    void StopWaitThread();
    // The clock and the time still to wait, so a wait of hours shows it is alive.
    void ShowClock();

    std::int64_t scheduledTime = 0;
    bool started = false;
    std::unique_ptr<platform::Event> stopEvent;
    std::unique_ptr<platform::Thread> waitThread;
    QTimer clockTimer;
};

// `seconds` as local time in the pattern of the string table's time format; empty when the
// time cannot be converted or does not fit in 128 characters.
QString FormatScheduledTime(std::int64_t seconds);

// How long is left until `scheduledTime` at `now` (seconds since 1970), for people:
// "0:05", "1:02:03", days first when there are any ("2 日 3:04:05"); "0:00" once it has passed.
QString FormatTimeLeft(std::int64_t scheduledTime, std::int64_t now);

// The wait: ends with 0 after posting WM_SCHEDULE_REACHED once the time has passed, or
// with 1 when `stop` was set first. Looks at the clock once every `pollMs`.
int32_t ScheduleWaitThread(std::int64_t scheduledTime, platform::Event& stop, platform::MessageTarget& window,
                           uint32_t pollMs = 1000);

}  // namespace velunor
