#pragma once
// Result codes of the copy engine and the request that carries one file copy.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace velunor {

// What a walk of one folder (and everything below it) ended with.
enum class WalkResult : int { Success = 0, Failure = 1, Cancelled = 2 };
inline constexpr WalkResult WalkSuccess = WalkResult::Success;
inline constexpr WalkResult WalkFailure = WalkResult::Failure;
inline constexpr WalkResult WalkCancelled = WalkResult::Cancelled;

// A folder's outcome so far with one more part's: a failure stays, a stop outranks it.
inline void MergeWalkResult(WalkResult& state, WalkResult outcome) {
    if (outcome == WalkCancelled)
        state = WalkCancelled;
    else if (outcome == WalkFailure && state != WalkCancelled)
        state = WalkFailure;
}

// What the copy of one file ended with. The values cross the worker channel as they
// are; any other value read there counts as CopyError.
enum class CopyResult : int32_t {
    Cancelled = 0,
    Done = 1,
    Skipped = 2,
    Error = -1,
    EncryptionError = -2,
    // Data and times are at the destination, its descriptor could not be written.
    AclError = -3,
};
inline constexpr CopyResult CopyCancelled = CopyResult::Cancelled;
inline constexpr CopyResult CopyDone = CopyResult::Done;
inline constexpr CopyResult CopySkipped = CopyResult::Skipped;
inline constexpr CopyResult CopyError = CopyResult::Error;
inline constexpr CopyResult CopyEncryptionError = CopyResult::EncryptionError;
inline constexpr CopyResult CopyAclError = CopyResult::AclError;

// One file to copy, built by the walk; paths are in extended-length form.
struct CopyRequest {
    std::string source;
    std::string destination;
    // What the listing already told about the source; saves a round trip per
    // file when deciding whether it changed.
    std::optional<platform::FileInfo> sourceInfo;
    // What is known of the destination (from a listing of its folder, or the
    // copy decision's own look), so neither the decision nor the copy needs to
    // ask again.
    platform::DestinationState destinationState;
    // Which side names the copy uses beside the destination: chosen by the walk
    // so that neither is the name of an entry of the source folder.
    uint32_t sideVariant = 0;
    // Bytes moved are added here as they arrive (progress display); may be null.
    std::atomic<uint64_t>* bytesCopied = nullptr;
    // The same for this file alone, so a display can tell the copies in flight apart; may be null.
    std::atomic<uint64_t>* fileBytesCopied = nullptr;
    // With copyAcl: entries of the source's DACL that the destination's text
    // form cannot carry, dropped on the way. Set by the copy.
    size_t aclEntriesDropped = 0;
    // With a failed result: the platform's code for why. Set by the copy.
    platform::ErrorCode failure = 0;
    // With a failed data copy: what the copy was doing then. Set by the copy.
    platform::CopyStep failedStep = platform::CopyStep::Unknown;
};

// Adds bytes a copy has moved to the counters the request names.
inline void AddMovedBytes(const CopyRequest& request, uint64_t bytes) {
    if (request.bytesCopied) request.bytesCopied->fetch_add(bytes);
    if (request.fileBytesCopied) request.fileBytesCopied->fetch_add(bytes);
}

// The most files copied at once when nothing else is asked for, and the most allowed;
// a pass starts with at most kStartInFlight and doubles while that pays (InFlightRule).
// One copies on the walk's own thread, one file after another. Four to start: on
// loopback four do what eight do; 32 at most: over a link of 5 ms each way 32 copied
// 300 small files share to share in 7.5 to 8.1 s where 8 took 11.1 s, and each worker
// costs a fork and a session at each server.
inline constexpr int kStartInFlight = 4;
inline constexpr int kDefaultParallelCopies = 32;
inline constexpr int kMaxParallelCopies = 64;

// The run's cancel flag: 0, or 1 once a stop was asked for.
using CancelFlag = std::atomic<int32_t>;

}  // namespace velunor
