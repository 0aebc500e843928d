#include "engine/file_copy.h"

#include <atomic>

#include "engine/copy_executor.h"
#include "engine/files_match.h"
#include "engine/security_copy.h"
#include "platform/services.h"

namespace velunor {

namespace {

std::atomic<uint32_t> watchdogMs{kDefaultCopyWatchdogMs};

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

    const int result = ThisThreadsCopyExecutor().Run(request, cancelRequested, copyAcl, targetSystem);
    // The destination is not what was seen any more.
    request.destinationSeen = false;
    request.destinationInfo.reset();
    return result;
}

}  // namespace velunor
