#pragma once
// A fast hash of a file's whole content, for comparing two copies without
// trusting their sizes and times.
#include <cstdint>
#include <string>

#include "engine/copy_types.h"
#include "platform/error_codes.h"

namespace velunor {

struct ContentHash {
    uint64_t value = 0;
    uint64_t bytesRead = 0;
};

// Reads the file at `path` (engine form) to its end. Stops with kRequestAborted
// once `cancel` (may be null) is non-zero.
platform::ErrorCode HashFileContent(const std::string& path, const CancelFlag* cancel, ContentHash& out);

}  // namespace velunor
