#include "engine/copy/file_copy.h"

#include <atomic>

#include "engine/copy/copy_executor.h"
#include "engine/copy/files_match.h"
#include "engine/acl/security_copy.h"
#include "platform/services.h"

namespace velunor {

namespace {

// The copy decision on what is known of both ends. Beside a source known from its
// listing, what a look at the destination finds is kept for the copy; a source
// read here is read again by the copy, and so is its destination.
bool DestinationUnchanged(CopyRequest& request) {
    if (!request.sourceInfo) return FilesMatch(request.source, request.destination);
    return FilesMatch(*request.sourceInfo, request.destination, request.destinationState);
}

// What the copy would move, counted as moved, and what it would report of the
// descriptor; nothing is written.
CopyResult PreviewCopy(CopyRequest& request, const CopyOptions& options) {
    platform::FileInfo sourceInfo;
    if (request.sourceInfo) {
        sourceInfo = *request.sourceInfo;
    } else if (const platform::ErrorCode read = platform::Files().GetInfo(request.source, sourceInfo);
               read != platform::kSuccess) {
        request.failure = read;
        return CopyError;
    }
    AddMovedBytes(request, sourceInfo.size);
    if (options.copyAcl && !PreviewSourceSecurity(request.source, options.targetSystem, &request.aclEntriesDropped,
                                                  &request.failure))
        return CopyAclError;
    return CopyDone;
}

}  // namespace

CopyResult UpdateSecurityOnly(CopyRequest& request, const std::string& targetSystem, bool preview) {
    SecurityTransfer transfer;
    if (!PrepareSourceSecurity(request.source, targetSystem, transfer)) {
        request.failure = platform::kGenericFailure;
        return CopyAclError;
    }
    request.aclEntriesDropped = transfer.droppedEntries;
    if (DestinationSecurityMatches(request.destination, transfer)) return CopySkipped;
    if (preview) return CopyDone;
    request.failure = WriteDestinationSecurityCode(request.destination, transfer);
    return request.failure == platform::kSuccess ? CopyDone : CopyAclError;
}

bool UnchangedAsListed(const CopyRequest& request, const CopyOptions& options) {
    return !options.forceFullCopy && !options.copyAcl && request.sourceInfo && request.destinationState.Known() &&
           SeenFilesMatch(*request.sourceInfo, request.destinationState.File(), request.destination);
}

CopyResult CopyOneFile(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options) {
    if (!options.forceFullCopy && DestinationUnchanged(request))
        return options.copyAcl ? UpdateSecurityOnly(request, options.targetSystem, options.preview) : CopySkipped;
    if (options.preview) return PreviewCopy(request, options);

    const CopyResult result = ThisThreadsCopyExecutor(ContextOr(options.context)).Run(request, cancelRequested, options);
    // The destination is not what was seen any more.
    request.destinationState = platform::DestinationState();
    return result;
}

}  // namespace velunor
