#pragma once
// One copy pass over the job's source shares, run on its own thread.
#include <cstdint>

#include "engine/base/copy_job.h"

namespace velunor {

// The thread routine: logs, connects, walks every source share and posts
// WM_COPY_FINISHED (cancelled, differences found) as its last message. Returns 0.
uint32_t CopyThread(CopyJob& job);

}  // namespace velunor
