#pragma once
// How workers reach a dialog: what they post becomes a queued Qt event for the dialog's
// thread. The post box outlives the dialog in the workers' hands; once the dialog has
// detached it, further posts are dropped instead of reaching a destroyed window.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/messages.h"

namespace velunor {

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, uintptr_t wParam, intptr_t lParam);
    static QEvent::Type EventType();

    const uint32_t message;
    const uintptr_t wParam;
    const intptr_t lParam;
};

class WindowPostBox final : public platform::MessageTarget {
public:
    explicit WindowPostBox(QObject* receiver) : receiver_(receiver) {}

    // Safe from any thread; never waits for the receiver.
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Called by the receiver before it goes away; later posts are dropped.
    void Detach();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

}  // namespace velunor
