#pragma once
// The worker thread of one file copy.
#include <atomic>
#include <cstdint>
#include <string>

#include "engine/copy_types.h"
#include "platform/events.h"

namespace velunor {

// Owned by CopyOneFile for as long as the worker runs.
struct CopyWorkerParams {
    CopyRequest* request = nullptr;
    CancelFlag* cancelRequested = nullptr;  // the run's stop request
    // What the copy primitive watches: raised for a stop request or a stall.
    CancelFlag fileCancel{0};
    int32_t copyAcl = 0;
    std::string targetSystem;
    platform::Event progress{platform::Event::ResetMode::Manual};
};

// Copies data, then times, fixes a read-only bit in the way, then the
// descriptor when asked. Returns the CopyResult.
int32_t CopyWorker(CopyWorkerParams& params);

}  // namespace velunor
