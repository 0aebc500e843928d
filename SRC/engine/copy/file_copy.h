#pragma once
// The copy of one file: the copy decision, then the watched copy of data, times
// and, when asked, the security descriptor (see copy_executor.h).
#include <cstdint>
#include <string>

#include "engine/base/copy_options.h"
#include "engine/base/copy_types.h"
#include "engine/workers/run_context.h"

namespace velunor {

// Copies one file unless its destination is unchanged. Returns a CopyResult.
// With `options.copyAcl`, an unchanged destination counts as unchanged only when it
// also holds the descriptor the copy would write; when only the descriptor
// differs, only the descriptor is written (CopyDone, or CopyAclError).
// A stop request (`cancelRequested` non-zero) ends a running copy with
// CopyCancelled; a stall ends it with CopyError and leaves `cancelRequested` as
// it was, so a user's stop that lands meanwhile is never lost. A copy that does
// not end within a few seconds of either is abandoned where it is.
// With `options.preview` nothing is written: a file that would be copied is
// CopyDone with its size added to the request's byte counters.
CopyResult CopyOneFile(CopyRequest& request, CancelFlag* cancelRequested, const CopyOptions& options);

// True when the listings of both sides already show the destination unchanged
// and nothing else is to be written for it (no forced copy, no descriptor to
// compare): the copy decision then asks neither side, and no copy is started.
bool UnchangedAsListed(const CopyRequest& request, const CopyOptions& options);

// The copy decision's part for descriptors: for a destination whose data and
// time match, writes the descriptor when it differs from what the copy would
// write. CopySkipped, CopyDone or CopyAclError. A `preview` says CopyDone
// without the write.
CopyResult UpdateSecurityOnly(CopyRequest& request, const std::string& targetSystem, bool preview = false);

}  // namespace velunor
