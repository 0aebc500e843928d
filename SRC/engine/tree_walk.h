#pragma once
// The depth-first walk of one source share into the destination.
#include <atomic>
#include <cstdint>
#include <string>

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
// failure, sets `differencesFound`.
EnsureFolderResult EnsureDestFolder(const std::string& sourceFolder, const std::string& destFolder,
                                    const std::string& destHost, int32_t copyAcl,
                                    int32_t forceFullCopy, int32_t* differencesFound);

// Walks the folder `relativePath` of `share` into destRoot + destSubPath + the
// same relative path, copying what differs and logging every outcome. Posts
// WM_COPY_FILE_DONE to `window` after every file. Returns a WalkResult.
// `bytesCopied` (may be null) receives the bytes moved, for progress displays.
// `ancestors` holds the IDs of the folders above this one (null at the top).
int WalkTree(const CShare& share, const std::string& relativePath, const std::string& destHost,
             const std::string& destRoot, const std::string& destSubPath, int32_t forceFullCopy,
             int32_t copyAcl, platform::Event& stopEvent, CancelFlag* cancelRequested,
             int32_t* differencesFound, platform::MessageTarget* window, LogFile& log,
             std::atomic<uint64_t>* bytesCopied, const FolderAncestry* ancestors = nullptr);

}  // namespace velunor
