#pragma once
// The frames a copy worker process and its owner exchange over their socket
// pair: a 32-bit length, a type byte, then the fields in order (integers little
// endian, texts as a 32-bit length and their bytes).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/copy_options.h"
#include "engine/copy_types.h"
#include "engine/tree_count.h"
#include "platform/connection_table.h"
#include "platform/rate_limit.h"

namespace velunor {

// The program at the other end: copies, content hashes and counts, one at a time.
inline constexpr char kCopyWorkerProgram[] = "velunor-copy-worker";

enum class FrameType : uint8_t {
    Setup = 1,     // owner -> worker: connections, dialect permissions, request time-out
    Copy = 2,      // owner -> worker: one file
    Cancel = 3,    // owner -> worker: stop the running copy, hash or count
    Hash = 4,      // owner -> worker: read one file whole and hash it
    Count = 6,     // owner -> worker: count the files and bytes below some folders
    List = 7,      // owner -> worker: list one folder
    Progress = 10, // worker -> owner: bytes of the running copy moved (or of the hash read) so far
    Done = 11,     // worker -> owner: the copy's CopyResult
    HashDone = 12, // worker -> owner: the hash's WorkerHashDone
    Counted = 14,  // worker -> owner: a count so far, or the whole
    Listed = 15,   // worker -> owner: the folder's WorkerListed
};

// One end of the socket pair, with what has arrived but not yet been taken.
class FrameChannel {
public:
    explicit FrameChannel(int fd) : fd_(fd) {}
    ~FrameChannel();
    FrameChannel(const FrameChannel&) = delete;
    FrameChannel& operator=(const FrameChannel&) = delete;
    enum class Received { Frame, TimedOut, Closed };
    // Waits up to `timeoutMs` (0: only looks; negative: as long as it takes) for a whole frame.
    Received Receive(int timeoutMs, FrameType& type, std::string& payload);
    // False when the other end is gone or does not take the frame within a second.
    // A `descriptor` (not -1) goes along with the frame's first bytes.
    bool Send(FrameType type, const std::string& payload, int descriptor = -1);
    // The oldest descriptor that came with a frame and was not yet taken; -1 when none.
    int TakeDescriptor();

private:
    int fd_;
    std::string inbox_;
    std::deque<int> descriptors_;
};

struct WorkerSetup {
    std::vector<std::pair<std::string, platform::Credentials>> connections;
    std::vector<std::string> smb1Hosts;
    int timeoutMs = 0;
    uint32_t reconnectLimitMs = 0;
    // The run's bandwidth limit: its schedule goes along with the setup frame.
    std::shared_ptr<platform::SharedRateLimit> rateLimit;
    uint64_t rateLimitId = 0;  // 0: no limit
};

struct WorkerCopy {
    CopyRequest request;  // bytesCopied is not carried
    CopyOptions options;
};

struct WorkerDone {
    int32_t result = CopyError;
    uint64_t aclEntriesDropped = 0;
    uint32_t failure = 0;  // the platform's code for a failed result
    uint64_t bytesMoved = 0;  // all the copy moved, told or not
    // What a failed data copy was doing. Sent last: a frame without it (an older
    // worker) reads as Unknown, and so does a step this side does not know.
    platform::CopyStep failedStep = platform::CopyStep::Unknown;
};

struct WorkerCounted {
    TreeCount count;
    bool finished = false;  // every folder asked for has been counted
};

// What a worker started now is to be given: this process's connections, dialect
// permissions, request time-out and reconnect limit.
WorkerSetup CurrentWorkerSetup();

struct WorkerHashDone {
    uint32_t failure = 0;  // the platform's code: kSuccess, kRequestAborted or why the read failed
    uint64_t value = 0;    // XXH3-64 of what was read
    uint64_t bytesRead = 0;
};

// A folder's whole listing ("." and ".." left out), or why there is none.
struct WorkerListed {
    uint32_t failure = 0;  // the platform's code: kSuccess, or why the listing failed
    std::vector<platform::DirEntry> entries;
};

// Beyond this many entries a listing is not sent (frames stay bounded): the
// owner lists such a folder itself.
inline constexpr size_t kMaxListedEntries = 20000;

std::string EncodeSetup(const WorkerSetup& setup);
bool DecodeSetup(const std::string& payload, WorkerSetup& out);
std::string EncodeCopy(const WorkerCopy& copy);
bool DecodeCopy(const std::string& payload, WorkerCopy& out);
std::string EncodeProgress(uint64_t bytesMoved);
bool DecodeProgress(const std::string& payload, uint64_t& out);
std::string EncodeDone(const WorkerDone& done);
bool DecodeDone(const std::string& payload, WorkerDone& out);
// A count's folders (share roots) and the patterns of the names it leaves out, as given.
std::string EncodeCount(const std::vector<std::string>& roots, const std::vector<std::string>& excludePatterns);
bool DecodeCount(const std::string& payload, std::vector<std::string>& roots, std::vector<std::string>& excludePatterns);
// A count that leaves nothing out.
std::string EncodeCount(const std::vector<std::string>& roots);
bool DecodeCount(const std::string& payload, std::vector<std::string>& out);
std::string EncodeCounted(const WorkerCounted& counted);
bool DecodeCounted(const std::string& payload, WorkerCounted& out);
std::string EncodeHash(const std::string& path);
bool DecodeHash(const std::string& payload, std::string& path);
std::string EncodeHashDone(const WorkerHashDone& done);
bool DecodeHashDone(const std::string& payload, WorkerHashDone& out);
std::string EncodeList(const std::string& folder);
bool DecodeList(const std::string& payload, std::string& folder);
std::string EncodeListed(const WorkerListed& listed);
bool DecodeListed(const std::string& payload, WorkerListed& out);

}  // namespace velunor
