#include "engine/copy/copy_worker.h"

#include "engine/copy/file_copy.h"
#include "engine/acl/security_copy.h"
#include "platform/services.h"

namespace velunor {

namespace {

using platform::ErrorCode;

ErrorCode CopyData(CopyWorkerParams& params) {
    CopyRequest& request = *params.request;
    uint64_t reported = 0;
    auto progress = [&](uint64_t copied, uint64_t /*total*/) {
        if (copied > reported) AddMovedBytes(request, copied - reported);
        reported = copied;
        params.progress.Set();
        if (params.progressHook) params.progressHook();
    };
    platform::CopyOrder order{request.source, request.destination, request.sourceInfo};
    order.destination = request.destinationState;
    order.sideVariant = request.sideVariant;
    return platform::Files().CopyTellingStep(order, progress, &params.fileCancel, request.failedStep);
}

bool ClearReadOnly(const std::string& path) {
    auto& files = platform::Files();
    uint32_t attributes = 0;
    if (files.GetAttributes(path, attributes) != platform::kSuccess) return false;
    return files.SetAttributes(path, attributes & ~platform::kAttrReadOnly) == platform::kSuccess;
}

// After a refusal with access denied: an encrypted source is its own error; a
// read-only destination loses the bit and the copy is tried once more.
CopyResult RetryAfterAccessDenied(CopyWorkerParams& params) {
    auto& files = platform::Files();
    CopyRequest& request = *params.request;
    request.destinationState = platform::DestinationState();  // about to change: the second copy looks for itself
    uint32_t attributes = 0;
    if (files.Exists(request.source)) {
        if (files.GetAttributes(request.source, attributes) != platform::kSuccess) return CopyError;
        if (attributes & platform::kAttrEncrypted) {
            request.failure = platform::kEncryptionFailed;
            return CopyEncryptionError;
        }
    }
    if (files.Exists(request.destination)) {
        if (files.GetAttributes(request.destination, attributes) != platform::kSuccess) return CopyError;
        if (attributes & platform::kAttrReadOnly) ClearReadOnly(request.destination);
    }
    request.failure = CopyData(params);
    return request.failure == platform::kSuccess ? CopyDone : CopyError;
}

}  // namespace

// The copy primitive carries the times and attributes with the data, so no
// second time copy follows it.
CopyResult CopyWorker(CopyWorkerParams& params) {
    CopyRequest& request = *params.request;

    ErrorCode error = CopyData(params);
    request.failure = error;
    if (error != platform::kSuccess) {
        if (params.cancelRequested->load() != 0) return CopyCancelled;
        if (error != platform::kAccessDenied)
            return error == platform::kEncryptionFailed ? CopyEncryptionError : CopyError;
        if (const CopyResult retried = RetryAfterAccessDenied(params); retried != CopyDone) return retried;
    }

    // Data and times stay whatever happens to the descriptor; the next pass
    // sees the descriptor differ and tries it again.
    if (params.options.copyAcl && !ApplySourceSecurity(request.source, request.destination,
                                                       params.options.targetSystem, &request.aclEntriesDropped,
                                                       &request.failure))
        return CopyAclError;
    return CopyDone;
}

}  // namespace velunor
