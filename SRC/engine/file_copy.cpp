#include "engine/file_copy.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include "engine/copy_worker.h"
#include "engine/files_match.h"
#include "engine/security_copy.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "platform/worker_connections.h"

namespace velunor {

namespace {

std::atomic<uint32_t> watchdogMs{kDefaultCopyWatchdogMs};

// How often the watchdog looks at the run's stop request while it waits.
constexpr uint32_t kStopPollMs = 100;

using Clock = std::chrono::steady_clock;

}  // namespace

int UpdateSecurityOnly(CopyRequest& request, const std::string& targetSystem) {
    SecurityTransfer transfer;
    if (!PrepareSourceSecurity(request.source, targetSystem, transfer)) return CopyAclError;
    request.aclEntriesDropped = transfer.droppedEntries;
    if (DestinationSecurityMatches(request.destination, transfer)) return CopySkipped;
    return WriteDestinationSecurity(request.destination, transfer) ? CopyDone : CopyAclError;
}

bool UnchangedAsListed(const CopyRequest& request, int32_t forceFullCopy, int32_t copyAcl) {
    return forceFullCopy == 0 && copyAcl == 0 && request.sourceInfo && request.destinationSeen &&
           SeenFilesMatch(*request.sourceInfo, request.destinationInfo, request.destination);
}

uint32_t CopyWatchdogMs() { return watchdogMs.load(); }
void SetCopyWatchdogMs(uint32_t milliseconds) { watchdogMs.store(milliseconds); }

int CopyOneFile(CopyRequest& request, CancelFlag* cancelRequested, int32_t forceFullCopy,
                int32_t copyAcl, const std::string& targetSystem) {
    if (forceFullCopy == 0) {
        bool match = false;
        if (request.sourceInfo && request.destinationSeen) {
            match = SeenFilesMatch(*request.sourceInfo, request.destinationInfo, request.destination);
        } else if (request.sourceInfo) {
            match = FilesMatch(*request.sourceInfo, request.destination, request.destinationInfo);
            request.destinationSeen = true;
        } else {
            match = FilesMatch(request.source, request.destination);
        }
        if (match) return copyAcl != 0 ? UpdateSecurityOnly(request, targetSystem) : CopySkipped;
    }

    CopyWorkerParams params;
    params.request = &request;
    params.cancelRequested = cancelRequested;
    params.copyAcl = copyAcl;
    params.targetSystem = targetSystem;

    // The copy goes over the same connections as this thread's other calls, on a
    // thread kept for this one's copies.
    platform::WorkerConnections* connections = platform::BoundWorkerConnections();
    thread_local platform::TaskThread worker;
    if (!worker.Start([&params, connections] {
            platform::BindWorkerConnections bind(connections);
            return CopyWorker(params);
        }))
        return CopyError;

    // The worker stops on its own flag: raised when the user asks to stop and when
    // nothing moved for the watchdog time. The run's flag is never touched here.
    const auto watchdog = std::chrono::milliseconds(CopyWatchdogMs());
    auto lastProgress = Clock::now();
    bool stalled = false;
    for (;;) {
        auto left = watchdog - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - lastProgress);
        if (left.count() <= 0) {
            stalled = true;
            params.fileCancel.store(1);
            break;
        }
        auto slice = static_cast<uint32_t>(std::min<long long>(left.count(), kStopPollMs));
        int which = platform::Event::WaitAny({&params.progress, &worker.Ended()}, slice);
        if (which == 0) {
            params.progress.Reset();
            lastProgress = Clock::now();
        } else if (which == 1) {
            break;
        }
        if (cancelRequested->load() != 0) params.fileCancel.store(1);
    }

    // A stalled copy ends when the primitive sees the flag or the SMB request
    // times out; the parameter block must outlive the worker either way.
    worker.WaitEnd(platform::kWaitInfinite);
    // The destination is not what was seen any more.
    request.destinationSeen = false;
    request.destinationInfo.reset();
    if (stalled) return CopyError;
    int32_t result = worker.ExitCode();
    switch (result) {
        case CopyCancelled:
        case CopyDone:
        case CopySkipped:
        case CopyError:
        case CopyEncryptionError:
        case CopyAclError:
            return result;
        default:
            return CopyError;
    }
}

}  // namespace velunor
