#pragma once
// Scheduled-start wait dialog (template 106). The wait thread is added with the Execute
// command; this class holds the form and the scheduled time's display.
#include <cstdint>

#include "dialogs/template_dialog.h"

namespace velunor {

class CScheduleWaitDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CScheduleWaitDlg(QWidget* parent = nullptr);

    // Seconds since 1970-01-01 00:00:00 UTC; shown in 1055 as local time.
    void SetScheduledTime(std::int64_t seconds);
    std::int64_t ScheduledTime() const { return scheduledTime; }

private:
    std::int64_t scheduledTime = 0;
};

// `seconds` as local time in the pattern of the string table's time format; empty when the
// time cannot be converted or does not fit in 128 characters.
QString FormatScheduledTime(std::int64_t seconds);

}  // namespace velunor
