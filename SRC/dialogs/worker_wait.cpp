#include "dialogs/worker_wait.h"

#include <QEventLoop>
#include <QTimer>

#include "platform/thread.h"

namespace velunor {

namespace {
constexpr int kPollMs = 10;
}

void WaitForWorkerHandlingEvents(platform::Thread& thread) {
    if (thread.WaitEnd(0)) return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (thread.WaitEnd(0)) loop.quit();
    });
    poll.start(kPollMs);
    loop.exec();
}

void HandleEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace velunor
