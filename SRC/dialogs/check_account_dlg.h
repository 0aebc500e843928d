#pragma once
// Share-access check (template 101): a worker connects every source share with its root
// probe and disconnects it again; a share that refuses brings the credential prompt with
// its skip box, and is tried again with what the user entered. Ends with OK once every
// share passed or was skipped, with Cancel when the user stops the check.
#include <QIcon>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dialogs/template_dialog.h"
#include "net/account_corrections.h"
#include "net/share.h"
#include "platform/events.h"
#include "platform/thread.h"

namespace velunor {

class CCheckAccountDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CCheckAccountDlg(QWidget* parent = nullptr);
    ~CCheckAccountDlg() override;

    // Before the dialog is shown: the shares to check, copied in order.
    void SetShares(const std::vector<CShare>& list);
    // After OK: the records that were not skipped, with the credentials that worked.
    void GetCheckedShares(std::vector<CShare>& list) const;
    // After OK: the UNC names of the shares the user chose to skip, in order.
    std::vector<std::string> SkippedShares() const;

    // After Cancel: 0 when the user stopped the check, else the refusal that no
    // credentials can mend (a host that speaks only SMB1 without the option).
    platform::ErrorCode Refusal() const { return refusal; }

    // "中止", Escape and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

private:
    void StartCheckThread();
    bool StopCheckThread();
    void OnNeedCredentials(std::size_t index);
    void End(int result);

    std::vector<CShare> shares;
    // Corrections made at the prompts, for the host's other shares; and the shares the
    // worker found passing with one, applied to `shares` once the worker is done.
    AccountCorrections corrections;
    std::vector<std::optional<AccountCorrections::Account>> adopted;
    bool initialised = false;
    bool ended = false;
    platform::ErrorCode refusal = 0;
    std::unique_ptr<platform::Event> stopEvent;
    std::unique_ptr<platform::Event> resumeEvent;
    std::unique_ptr<platform::Thread> checkThread;
};

// The worker: checks shares[i] in order and reports through `window`. Between two shares
// and before each prompt it waits up to 100 ms for `stop`; a share that refuses its own
// account is tried with its host's correction, if any, and passes with it (adopted[i]
// then holds that account, for the dialog to take over after WM_CHECK_DONE); else the
// worker asks for credentials, waits for `resume` and checks the same share again; a
// host that speaks only SMB1 (without the option) ends the check at once with
// WM_CHECK_CANCELLED and that code as wParam. Exit code 0.
int32_t CheckAccountThread(std::vector<CShare>& shares, const AccountCorrections& corrections,
                           std::vector<std::optional<AccountCorrections::Account>>& adopted, platform::Event& stop,
                           platform::Event& resume, platform::MessageTarget& window);

}  // namespace velunor
