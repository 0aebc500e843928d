#pragma once
// The copy work of one file, on a thread or in a worker process.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/copy_options.h"
#include "engine/base/copy_types.h"
#include "platform/events.h"

namespace velunor {

// Owned by CopyOneFile for as long as the worker runs.
struct CopyWorkerParams {
    CopyRequest* request = nullptr;
    CancelFlag* cancelRequested = nullptr;  // the run's stop request
    // What the copy primitive watches: raised for a stop request or a stall.
    CancelFlag fileCancel{0};
    // The job's settings, kept here: an abandoned copy's thread may outlive the run.
    CopyOptions options;
    platform::Event progress{platform::Event::ResetMode::Manual};
    // Also called after every read and write, where set (a worker process tells its owner).
    std::function<void()> progressHook;
};

// Copies data, then times, fixes a read-only bit in the way, then the
// descriptor when asked. Returns the CopyResult.
CopyResult CopyWorker(CopyWorkerParams& params);

}  // namespace velunor
