#include "app/host_prompt_bridge.h"

#include <QMetaObject>
#include <algorithm>

#include "dialogs/query_host_account_dlg.h"
#include "platform/events.h"

namespace velunor {

struct HostPromptBridge::Question {
    platform::Event answered{platform::Event::ResetMode::Manual};
    bool confirmed = false;  // written before `answered` is set
    std::string userName;
    std::string password;
};

bool HostPromptBridge::AskHostCredentials(CShare& ipcRecord) {
    auto question = std::make_shared<Question>();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return false;
        pending_.push_back(question);
        const QString host = QString::fromStdString(ipcRecord.host);
        const QString userName = QString::fromStdString(ipcRecord.userName);
        QWidget* owner = owner_;
        QMetaObject::invokeMethod(
            owner,
            [question, host, userName, owner] {
                if (question->answered.IsSet()) return;  // closed meanwhile
                CQueryHostAccountDlg prompt(host, userName, owner);
                if (prompt.exec() == QDialog::Accepted) {
                    question->userName = prompt.UserName().toStdString();
                    question->password = prompt.Password().toStdString();
                    question->confirmed = true;
                }
                question->answered.Set();
            },
            Qt::QueuedConnection);
    }
    question->answered.Wait(platform::kWaitInfinite);
    {
        std::lock_guard lock(mutex_);
        pending_.erase(std::remove(pending_.begin(), pending_.end(), question), pending_.end());
    }
    if (!question->confirmed) return false;
    ipcRecord.userName = question->userName;
    ipcRecord.password = question->password;
    return true;
}

void HostPromptBridge::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& question : pending_) question->answered.Set();
}

}  // namespace velunor
