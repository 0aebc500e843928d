#include "engine/copy/copy_executor.h"

#include <algorithm>

#include "engine/copy/file_copy.h"
#include "platform/services.h"

namespace velunor {

namespace {
// How often a waiting executor looks at the run's stop request.
constexpr int kStopPollMs = 100;
}  // namespace

CopyWatch::CopyWatch(const CancelFlag* cancelRequested)
    : cancelRequested_(cancelRequested), lastProgress_(Clock::now()) {}

void CopyWatch::Progressed() { lastProgress_ = Clock::now(); }

CopyWatch::Step CopyWatch::Check() {
    const auto now = Clock::now();
    if (told_) return now >= abandonAt_ ? Step::Abandon : Step::Wait;
    const bool stalled = now - lastProgress_ >= std::chrono::milliseconds(CopyWatchdogMs());
    if (!stalled && cancelRequested_->load() == 0) return Step::Wait;
    stalled_ = stalled;
    told_ = true;
    abandonAt_ = now + std::chrono::milliseconds(kAbandonGraceMs);
    return Step::TellStop;
}

int CopyWatch::WaitMs() const {
    const auto now = Clock::now();
    const auto until = told_ ? abandonAt_ : lastProgress_ + std::chrono::milliseconds(CopyWatchdogMs());
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kStopPollMs));
}

int CopyWatch::AbandonedResult(CopyRequest& request) const {
    if (!stalled_) return CopyCancelled;
    request.failure = platform::kStalled;
    return CopyError;
}

int CopyWatch::Result(int workerResult, CopyRequest& request) const {
    if (stalled_) {
        request.failure = platform::kStalled;
        return CopyError;
    }
    switch (workerResult) {
        case CopyCancelled:
        case CopyDone:
        case CopySkipped:
        case CopyError:
        case CopyEncryptionError:
        case CopyAclError:
            return workerResult;
        default:
            return CopyError;
    }
}

CopyExecutor& ThisThreadsCopyExecutor() {
    thread_local std::unique_ptr<CopyExecutor> processes;
    thread_local bool processesTried = false;
    thread_local std::unique_ptr<CopyExecutor> thread;
    if (platform::UsingRealServices()) {
        if (!processesTried) {
            processesTried = true;
            processes = NewProcessCopyExecutor();
        }
        if (processes) return *processes;
    }
    // Without the worker program the copies still run, one call at a time in
    // this process: safe, only not side by side.
    if (!thread) thread = NewThreadCopyExecutor();
    return *thread;
}

}  // namespace velunor
