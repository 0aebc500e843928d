#pragma once
// A fast hash of a file's whole content, for comparing two copies without
// trusting their sizes and times.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/base/copy_types.h"
#include "platform/error_codes.h"

namespace velunor {

struct ContentHash {
    uint64_t value = 0;
    uint64_t bytesRead = 0;
};

// Reads the file at `path` (engine form) to its end with a fixed buffer. Stops with
// kRequestAborted once `cancel` (may be null) is non-zero. `afterRead` (may be empty)
// hears the bytes read so far after every read, before `cancel` is looked at again.
platform::ErrorCode HashFileContent(const std::string& path, const CancelFlag* cancel, ContentHash& out,
                                    const std::function<void(uint64_t)>& afterRead = {});

}  // namespace velunor
