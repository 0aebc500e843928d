#include "dialogs/schedule_wait_dlg.h"

#include <ctime>

#include "dialogs/qt_strings.h"
#include "ui_schedule_wait_dialog.h"

namespace velunor {

namespace {
constexpr int kTimeDisplay = 1055;
constexpr std::size_t kMaxDisplayLength = 128;
}  // namespace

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

CScheduleWaitDlg::CScheduleWaitDlg(QWidget* parent) : CTemplateDialog(parent) {
    Ui::ScheduleWaitDialog form;
    form.setupUi(this);
    ApplyTemplate();
}

void CScheduleWaitDlg::SetScheduledTime(std::int64_t seconds) {
    scheduledTime = seconds;
    SetControlText(kTimeDisplay, FormatScheduledTime(seconds));
    ShowControl(kTimeDisplay, true);
}

}  // namespace velunor
