#pragma once
// The job record of one copy pass and the fields that control its run.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/copy_types.h"
#include "net/share.h"
#include "platform/events.h"
#include "platform/messages.h"

namespace velunor {

struct CopyJob {
    // Filled by whoever starts the pass; the copy thread only reads them.
    std::vector<CShare> sources;
    std::string destRoot;       // "\\host\share" or a local folder
    std::string destHost;       // empty for a local destination
    std::string destUser;       // non-empty: the run connects the destination share
    std::string destPassword;
    int32_t perShareFolder = 1;
    int32_t forceFullCopy = 0;
    int32_t copyAcl = 0;
    int32_t recordCopiedFiles = 0;
    int32_t sourceSmb1 = 0;     // non-zero: the source host may speak only SMB1 (NT1)
    std::string logFolder;

    // Run control, shared with the owner of the pass.
    CancelFlag cancelRequested{0};
    platform::Event stopEvent{platform::Event::ResetMode::Auto};
    // Receives WM_COPY_SHARE_BEGIN, WM_COPY_FILE_DONE and WM_COPY_FINISHED.
    platform::MessageTarget* window = nullptr;
    // Bytes moved so far, for progress displays.
    std::atomic<uint64_t> bytesCopied{0};
    // Set by the run before it posts WM_COPY_FINISHED: the logs it wrote and its
    // result (0 done, 1 failures, 2 stopped).
    std::string resultLogPath;
    std::string summaryLogPath;
    int runResult = 0;

    // The stop request: what the "中止" button and Ctrl-C do.
    void RequestStop() {
        cancelRequested.store(1);
        stopEvent.Set();
    }
};

}  // namespace velunor
