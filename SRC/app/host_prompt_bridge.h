#pragma once
// The host credential prompt for share-listing workers. A worker asks from its own thread;
// the prompt is shown by the user-interface thread, owned by the main window, while the
// worker waits for the answer. Once closed, every question (pending or new) is answered
// with cancel, so no worker waits for a window that is gone.
#include "app/app_layer.h"
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <vector>

#include "net/host_credential_prompt.h"

namespace velunor {

class HostPromptBridge final : public HostCredentialPrompt {
public:
    explicit HostPromptBridge(QWidget* owner) : owner_(owner) {}

    // Called on a worker thread; blocks until the user has answered.
    bool AskHostCredentials(CShare& ipcRecord) override;

    // Called on the user-interface thread before the owner goes away.
    void Close();

private:
    struct Question;
    std::mutex mutex_;
    QWidget* owner_;
    bool closed_ = false;
    std::vector<std::shared_ptr<Question>> pending_;
};

}  // namespace velunor
