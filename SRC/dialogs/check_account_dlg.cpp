#include "dialogs/check_account_dlg.h"

#include <QProgressBar>
#include <QPushButton>
#include <QThread>

#include "dialogs/query_account_dlg.h"
#include "dialogs/stock_icons.h"
#include "ui_check_account_dialog.h"

namespace velunor {

namespace {
enum : int { kCancelButton = 2, kShareIcon = 1027, kSharePath = 1028, kProgress = 1029 };
constexpr uint32_t kStopPollMs = 100;
}  // namespace

namespace {

// A refused share tried with the account the user gave for another share of its host.
bool PassesWithCorrection(const CShare& share, const AccountCorrections& corrections,
                          std::optional<AccountCorrections::Account>& adopted) {
    const auto account = corrections.For(share);
    if (!account) return false;
    CShare corrected = share;
    corrected.userName = account->userName;
    corrected.password = account->password;
    if (corrected.TryConnect(true) != platform::kSuccess) return false;
    corrected.Disconnect();
    adopted = account;
    return true;
}

}  // namespace

int32_t CheckAccountThread(std::vector<CShare>& shares, const AccountCorrections& corrections,
                           std::vector<std::optional<AccountCorrections::Account>>& adopted, platform::Event& stop,
                           platform::Event& resume, platform::MessageTarget& window) {
    // The dialog changes a record only while this thread waits on `resume`, and reads
    // `adopted` only after this thread's last message.
    for (std::size_t i = 0; i < shares.size();) {
        if (stop.Wait(kStopPollMs)) {
            window.post(platform::WM_CHECK_CANCELLED, 0, 0);
            return 0;
        }
        window.post(platform::WM_CHECK_SHARE_BEGIN, i, 0);
        CShare share = shares[i];
        if (share.skip != 0) {
            ++i;
            continue;
        }
        const platform::ErrorCode result = share.TryConnect(true);
        if (result == platform::kSuccess) {
            share.Disconnect();
            ++i;
            continue;
        }
        if (result == platform::kSmb1Only) {
            window.post(platform::WM_CHECK_CANCELLED, result, 0);
            return 0;
        }
        if (i < adopted.size() && PassesWithCorrection(share, corrections, adopted[i])) {
            ++i;
            continue;
        }
        if (stop.Wait(kStopPollMs)) {
            window.post(platform::WM_CHECK_CANCELLED, 0, 0);
            return 0;
        }
        resume.Reset();
        window.post(platform::WM_CHECK_NEED_CREDENTIALS, i, 0);
        resume.Wait(platform::kWaitInfinite);
    }
    window.post(platform::WM_CHECK_DONE, 0, 0);
    return 0;
}

CCheckAccountDlg::CCheckAccountDlg(QWidget* parent) : CTemplateDialog(parent) {
    Ui::CheckAccountDialog form;
    form.setupUi(this);
    ApplyTemplate();
    SetControlIcon(kShareIcon, LoadStockIcon(StockIcon::ServerShare));
    connect(ControlAs<QPushButton>(kCancelButton), &QPushButton::clicked, this, &CCheckAccountDlg::reject);
}

CCheckAccountDlg::~CCheckAccountDlg() {
    if (checkThread) {
        // The worker may be waiting for an answer that will never come: let it go on,
        // and it then sees the stop at its next wait.
        stopEvent->Set();
        resumeEvent->Set();
    }
    while (!StopCheckThread()) QThread::msleep(kStopPollMs);
}

void CCheckAccountDlg::SetShares(const std::vector<CShare>& list) { shares = list; }

void CCheckAccountDlg::GetCheckedShares(std::vector<CShare>& list) const {
    list.clear();
    for (const CShare& share : shares)
        if (share.skip == 0) list.push_back(share);
}

std::vector<std::string> CCheckAccountDlg::SkippedShares() const {
    std::vector<std::string> skipped;
    for (const CShare& share : shares)
        if (share.skip != 0) skipped.push_back(share.GetRemoteName());
    return skipped;
}

void CCheckAccountDlg::showEvent(QShowEvent* event) {
    CTemplateDialog::showEvent(event);
    if (initialised) return;
    initialised = true;
    auto* progress = ControlAs<QProgressBar>(kProgress);
    progress->setRange(0, static_cast<int>(shares.size()));
    progress->setValue(0);
    StartCheckThread();
}

void CCheckAccountDlg::StartCheckThread() {
    while (!StopCheckThread()) QThread::msleep(kStopPollMs);
    stopEvent = std::make_unique<platform::Event>(platform::Event::ResetMode::Auto);
    resumeEvent = std::make_unique<platform::Event>(platform::Event::ResetMode::Auto);
    checkThread = std::make_unique<platform::Thread>();
    auto window = SharedMessageWindow();
    adopted.assign(shares.size(), std::nullopt);
    if (!checkThread->Start([this, window] {
            return CheckAccountThread(shares, corrections, adopted, *stopEvent, *resumeEvent, *window);
        })) {
        checkThread.reset();
        End(QDialog::Rejected);
    }
}

bool CCheckAccountDlg::StopCheckThread() {
    if (checkThread) {
        stopEvent->Set();
        if (!checkThread->WaitEnd(0)) return false;
        checkThread.reset();
    }
    stopEvent.reset();
    resumeEvent.reset();
    return true;
}

void CCheckAccountDlg::reject() {
    if (ended) return;
    EnableControl(kCancelButton, false);
    StopCheckThread();
    // A worker, running or ended, has its last message on the way and that message ends
    // the dialog; only a dialog that never started one ends here.
    if (!initialised) End(QDialog::Rejected);
}

void CCheckAccountDlg::End(int result) {
    if (ended) return;
    ended = true;
    done(result);
}

void CCheckAccountDlg::OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t) {
    if (ended) return;
    switch (message) {
        case platform::WM_CHECK_SHARE_BEGIN:
            if (wParam < shares.size()) {
                SetControlText(kSharePath, QString::fromStdString(shares[wParam].GetRemoteName()));
                ShowControl(kSharePath, true);
                ControlAs<QProgressBar>(kProgress)->setValue(static_cast<int>(wParam) + 1);
            }
            break;
        case platform::WM_CHECK_NEED_CREDENTIALS:
            OnNeedCredentials(wParam);
            break;
        case platform::WM_CHECK_DONE:
            for (std::size_t i = 0; i < adopted.size() && i < shares.size(); ++i) {
                if (!adopted[i]) continue;
                shares[i].userName = adopted[i]->userName;
                shares[i].password = adopted[i]->password;
            }
            End(QDialog::Accepted);
            break;
        case platform::WM_CHECK_CANCELLED:
            refusal = static_cast<platform::ErrorCode>(wParam);
            End(QDialog::Rejected);
            break;
        default:
            break;
    }
}

void CCheckAccountDlg::OnNeedCredentials(std::size_t index) {
    if (!resumeEvent || index >= shares.size()) return;
    // After "中止" the worker is only let go on, so that it sees the stop; no prompt.
    if (!IsControlEnabled(kCancelButton)) {
        resumeEvent->Set();
        return;
    }
    CQueryAccountDlg prompt(shares[index], 1, this);
    if (prompt.exec() == QDialog::Accepted) {
        shares[index] = prompt.GetShare();
        if (shares[index].skip == 0) corrections.Remember(shares[index]);
        resumeEvent->Set();
        return;
    }
    resumeEvent->Set();
    StopCheckThread();
    End(QDialog::Rejected);
}

}  // namespace velunor
