#pragma once
// What failed for an item the walk logs as an error, and the reason the user reads for
// it, made from the platform code where one exists.
#include <cstdint>

#include "log/error_list.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"

namespace velunor {

enum class FailedPart { Data, Folder, Acl, Name, Link, Changed, Stalled, Removal };

// A file whose copy failed with `code` (kSourceChanged and kStalled give their own parts)
// while it was at `step`: 「データ」, or 「データ (書き込み)」 and the like where the step is known.
ErrorNote DataFailure(platform::ErrorCode code, platform::CopyStep step = platform::CopyStep::Unknown);
// A folder that could not be created, listed or connected.
ErrorNote FolderFailure(platform::ErrorCode code);
// A folder whose times could not be written: 「フォルダー (日時の設定)」.
ErrorNote FolderTimesFailure(platform::ErrorCode code);
// A descriptor that could not be read or written.
ErrorNote AclFailure(platform::ErrorCode code);
// A destination entry a mirror could not remove.
ErrorNote RemovalFailure(platform::ErrorCode code);
// A removal a mirror did not make because the run's limit of removals was reached.
ErrorNote RemovalLimitReached(int64_t limit);
// Any other cause: the part and the reason's string number.
ErrorNote Failure(FailedPart part, int reasonId);

}  // namespace velunor
