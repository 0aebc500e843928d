/*
 * Streams a file through XXH3 in chunks, checking for cancellation before each read, so a stop
 * waits for one read at most.
 */
#include "engine/copy/content_hash.h"

#include <xxhash.h>

#include <memory>
#include <vector>

#include "platform/services.h"

namespace velunor {

namespace {

constexpr size_t kChunk = 1 << 20;

// Frees the state on every return path; copying is barred because two owners would free it twice.
struct HashState {
    XXH3_state_t* state = XXH3_createState();
    ~HashState() { XXH3_freeState(state); }
    HashState() = default;
    HashState(const HashState&) = delete;
    HashState& operator=(const HashState&) = delete;
};

}  // namespace

platform::ErrorCode HashFileContent(const std::string& path, const CancelFlag* cancel, ContentHash& out,
                                    const std::function<void(uint64_t)>& afterRead) {
    // Cleared first, so a failed run leaves `value` at 0, while bytesRead keeps what was read
    // until then.
    out = {};
    std::unique_ptr<platform::ByteReader> reader;
    platform::ErrorCode rc = platform::Files().OpenRead(path, reader);
    if (rc != platform::kSuccess) return rc;
    HashState hash;
    if (hash.state == nullptr || XXH3_64bits_reset(hash.state) != XXH_OK) return platform::kGenericFailure;
    std::vector<unsigned char> buffer(kChunk);
    for (;;) {
        if (cancel && cancel->load() != 0) return platform::kRequestAborted;
        const long long n = reader->Read(buffer.data(), buffer.size(), rc);
        // A failed read that left no error code must not pass for success.
        if (n < 0) return rc == platform::kSuccess ? platform::kGenericFailure : rc;
        if (n == 0) break;
        XXH3_64bits_update(hash.state, buffer.data(), static_cast<size_t>(n));
        out.bytesRead += static_cast<uint64_t>(n);
        if (afterRead) afterRead(out.bytesRead);
    }
    out.value = XXH3_64bits_digest(hash.state);
    return platform::kSuccess;
}

}  // namespace velunor
