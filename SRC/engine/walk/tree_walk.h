#pragma once
// The depth-first walk of one source share into the destination.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/base/copy_job.h"
#include "engine/base/copy_options.h"
#include "engine/copy/copy_pipeline.h"
#include "engine/base/copy_types.h"
#include "engine/walk/listing_prefetch.h"
#include "engine/walk/mirror_removal.h"
#include "engine/base/walk_guards.h"
#include "log/log_file.h"
#include "net/share.h"
#include "platform/events.h"
#include "platform/messages.h"

namespace velunor {

enum class EnsureFolderResult { Ready, FolderFailure, SecurityFailure };

// What making a destination folder exist ended with.
struct EnsuredFolder {
    EnsureFolderResult result = EnsureFolderResult::Ready;
    // The folder was created, or something failed: the destination differed.
    bool differed = false;
    // It did not exist and was made here: it is empty.
    bool created = false;
    // DACL entries whose type the destination's form cannot hold.
    size_t aclEntriesDropped = 0;
    // The platform's code of a failure.
    platform::ErrorCode failure = platform::kSuccess;
};

// Makes the destination folder exist (one level: its parent must exist), carrying
// the source folder's descriptor across when the options ask for it. `known` is what
// the parent's listing already says of it; only an unknown folder is looked at.
EnsuredFolder EnsureDestFolder(const CopyOptions& options, const std::string& sourceFolder,
                               const std::string& destFolder, const platform::DestinationState& known = {});

// The path of an item as the log shows it, with the count of dropped DACL
// entries after it when there were any.
std::string ItemPathWithAclDetail(const std::string& displayPath, size_t aclEntriesDropped);

// Where a walk looks for a stop request and tells what it did.
struct WalkSinks {
    platform::Event& stopEvent;
    CancelFlag* cancelRequested;
    // Set to 1 when anything differed (copied, created or failed).
    int32_t* differencesFound;
    // Receives WM_COPY_FILE_DONE after every file; may be null.
    platform::MessageTarget* window;
    LogFile& log;
    // Receives the bytes moved, for progress displays; may be null.
    std::atomic<uint64_t>* bytesCopied = nullptr;
    // Receives the file being copied and each file's outcome; may be null.
    CopyProgress* progress = nullptr;
    // Runs the copies on its workers (null: one at a time on this thread).
    CopyPipeline* pipeline = nullptr;
    // Lists folders ahead of the walk (null: each is listed when reached).
    ListingPrefetch* prefetch = nullptr;
    // A mirror's removals of the whole run, against its limit; needed when the options
    // ask for a mirror.
    RemovalBudget* removals = nullptr;
};

// Walks the folder `relativePath` of `share` into options.destRoot + destSubPath
// + the same relative path, copying what differs and logging every outcome.
// Returns how the walk ended. Everything is logged in walk order and has been when
// this returns.
WalkResult WalkTree(const CopyOptions& options, const CShare& share, const std::string& relativePath,
             const std::string& destSubPath, const WalkSinks& sinks);

}  // namespace velunor
