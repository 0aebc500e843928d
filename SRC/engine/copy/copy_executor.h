#pragma once
// Where the copy work of one file (CopyWorker) runs, and the rules that watch
// it: a copy with no progress for the watchdog time is told to stop and counts
// as stalled; a stop request tells it to stop; one that has not ended a few
// seconds after being told is abandoned where it is, so a call that never
// returns (a frozen server, a broken client library) never holds up the run.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/copy/content_hash.h"
#include "engine/base/copy_options.h"
#include "engine/base/copy_types.h"
#include "engine/workers/run_context.h"

namespace velunor {

// How long a told copy gets to end before it is abandoned.
inline constexpr uint32_t kAbandonGraceMs = 5000;

class CopyExecutor {
public:
    virtual ~CopyExecutor() = default;
    // Runs CopyWorker for `request` and returns its CopyResult: CopyError when it
    // stalled, CopyCancelled when a stop abandoned it. Bytes moved are added to
    // request.bytesCopied as they arrive, and aclEntriesDropped is set.
    virtual CopyResult Run(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) = 0;
    // Reads the file at `path` whole for its hash (see HashFileContent) under the same
    // rules: kStalled when it stalled, kRequestAborted when a stop ended it.
    virtual platform::ErrorCode Hash(const std::string& path, CancelFlag* cancelRequested, ContentHash& out) = 0;
    // The next request sets its connections up afresh: no session opened before
    // this call answers it.
    virtual void ForgetConnections() {}
};

// The calling thread's executor for runs of `context`: a file worker of its own
// from the context's starter (Samba's client libraries are safe in one thread
// per process only), kept from one pass to the next; a thread of this process
// when no worker can start.
CopyExecutor& ThisThreadsCopyExecutor(const RunContext& context);
// The next request of each executor this thread holds sets its connections up afresh.
void ForgetThisThreadsConnections();

// Executors for runs of `context`.
std::unique_ptr<CopyExecutor> NewThreadCopyExecutor(const RunContext& context);
// Null when no worker can start.
std::unique_ptr<CopyExecutor> NewWorkerCopyExecutor(const RunContext& context);

// The watchdog and stop rules, for an executor's waiting loop.
class CopyWatch {
public:
    CopyWatch(const CancelFlag* cancelRequested, uint32_t watchdogMs);
    enum class Step { Wait, TellStop, Abandon };
    // Bytes moved: the watchdog starts again.
    void Progressed();
    // What to do now; TellStop comes once.
    Step Check();
    // How long to wait for news before the next Check.
    int WaitMs() const;
    bool Stalled() const { return stalled_; }
    // The result of a copy that ended with `workerResult` (as the worker sent it: a value
    // of no CopyResult is CopyError) after this watch; a stall becomes the request's failure.
    CopyResult Result(CopyResult workerResult, CopyRequest& request) const;
    // The result of an abandoned copy.
    CopyResult AbandonedResult(CopyRequest& request) const;

private:
    using Clock = std::chrono::steady_clock;
    const CancelFlag* cancelRequested_;
    std::chrono::milliseconds watchdog_;
    Clock::time_point lastProgress_;
    Clock::time_point abandonAt_{};
    bool told_ = false;
    bool stalled_ = false;
};

}  // namespace velunor
