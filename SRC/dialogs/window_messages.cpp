#include "dialogs/window_messages.h"

#include <QCoreApplication>

namespace velunor {

WindowMessageEvent::WindowMessageEvent(uint32_t messageIn, uintptr_t wParamIn, intptr_t lParamIn)
    : QEvent(EventType()), message(messageIn), wParam(wParamIn), lParam(lParamIn) {}

QEvent::Type WindowMessageEvent::EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void WindowPostBox::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // The lock keeps Detach() from completing while an event is being queued.
    std::lock_guard lock(mutex_);
    if (receiver_ == nullptr) return;
    QCoreApplication::postEvent(receiver_, new WindowMessageEvent(message, wParam, lParam));
}

void WindowPostBox::Detach() {
    std::lock_guard lock(mutex_);
    receiver_ = nullptr;
}

}  // namespace velunor
