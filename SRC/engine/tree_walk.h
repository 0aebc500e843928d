#pragma once
// The depth-first walk of one source share into the destination.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/copy_job.h"
#include "engine/copy_pipeline.h"
#include "engine/copy_types.h"
#include "engine/walk_guards.h"
#include "log/log_file.h"
#include "net/share.h"
#include "platform/events.h"
#include "platform/messages.h"

namespace velunor {

enum class EnsureFolderResult { Ready, FolderFailure, SecurityFailure };

// Makes the destination folder exist (one level: its parent must exist), carrying
// the source folder's descriptor across when asked. Creating a folder, and every
// failure, sets `differencesFound`. `aclEntriesDropped` receives the count of
// DACL entries whose type the destination's form cannot hold, `failure` (may be null)
// the platform's code of a failure.
EnsureFolderResult EnsureDestFolder(const std::string& sourceFolder, const std::string& destFolder,
                                    const std::string& destHost, int32_t copyAcl,
                                    int32_t forceFullCopy, int32_t* differencesFound,
                                    size_t* aclEntriesDropped, platform::ErrorCode* failure = nullptr);

// The path of an item as the log shows it, with the count of dropped DACL
// entries after it when there were any.
std::string ItemPathWithAclDetail(const std::string& displayPath, size_t aclEntriesDropped);

// Walks the folder `relativePath` of `share` into destRoot + destSubPath + the
// same relative path, copying what differs and logging every outcome. Posts
// WM_COPY_FILE_DONE to `window` after every file. Returns a WalkResult.
// `bytesCopied` (may be null) receives the bytes moved and `progress` (may be null) the
// file being copied and each file's outcome, for progress displays.
// The copies run on `pipeline`'s workers (null: one at a time on this thread);
// everything is logged in walk order and has been when this returns.
int WalkTree(const CShare& share, const std::string& relativePath, const std::string& destHost,
             const std::string& destRoot, const std::string& destSubPath, int32_t forceFullCopy,
             int32_t copyAcl, platform::Event& stopEvent, CancelFlag* cancelRequested,
             int32_t* differencesFound, platform::MessageTarget* window, LogFile& log,
             std::atomic<uint64_t>* bytesCopied, CopyProgress* progress,
             CopyPipeline* pipeline = nullptr);

}  // namespace velunor
