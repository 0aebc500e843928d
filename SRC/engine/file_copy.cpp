#include "engine/file_copy.h"

#include <atomic>

#include "engine/copy_executor.h"
#include "engine/files_match.h"
#include "engine/security_copy.h"
#include "platform/services.h"

namespace velunor {

namespace {

std::atomic<uint32_t> watchdogMs{kDefaultCopyWatchdogMs};

// The copy decision on what is known of both ends. Beside a source known from its
// listing, what a look at the destination finds is kept for the copy; a source
// read here is read again by the copy, and so is its destination.
bool DestinationUnchanged(CopyRequest& request) {
    if (!request.sourceInfo) return FilesMatch(request.source, request.destination);
    return FilesMatch(*request.sourceInfo, request.destination, request.destinationState);
}

}  // namespace

int UpdateSecurityOnly(CopyRequest& request, const std::string& targetSystem) {
    SecurityTransfer transfer;
    if (!PrepareSourceSecurity(request.source, targetSystem, transfer)) {
        request.failure = platform::kGenericFailure;
        return CopyAclError;
    }
    request.aclEntriesDropped = transfer.droppedEntries;
    if (DestinationSecurityMatches(request.destination, transfer)) return CopySkipped;
    request.failure = WriteDestinationSecurityCode(request.destination, transfer);
    return request.failure == platform::kSuccess ? CopyDone : CopyAclError;
}

bool UnchangedAsListed(const CopyRequest& request, const CopyOptions& options) {
    return !options.forceFullCopy && !options.copyAcl && request.sourceInfo && request.destinationState.Known() &&
           SeenFilesMatch(*request.sourceInfo, request.destinationState.File(), request.destination);
}

uint32_t CopyWatchdogMs() { return watchdogMs.load(); }
void SetCopyWatchdogMs(uint32_t milliseconds) { watchdogMs.store(milliseconds); }

int CopyOneFile(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) {
    if (!options.forceFullCopy && DestinationUnchanged(request))
        return options.copyAcl ? UpdateSecurityOnly(request, options.targetSystem) : CopySkipped;

    const int result = ThisThreadsCopyExecutor().Run(request, cancelRequested, options);
    // The destination is not what was seen any more.
    request.destinationState = platform::DestinationState();
    return result;
}

}  // namespace velunor
