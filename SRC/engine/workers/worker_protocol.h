#pragma once
// The messages a worker process and its owner exchange over their socket pair,
// each a frame of its own (see frame_channel.h), its fields in the order its
// `Fields` lists them (see wire_codec.h).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/copy_options.h"
#include "engine/base/copy_types.h"
#include "engine/workers/frame_channel.h"
#include "engine/base/tree_count.h"
#include "engine/workers/wire_codec.h"
#include "platform/connection_table.h"
#include "platform/rate_limit.h"

namespace velunor {

// Owner -> worker: connections, dialect permissions, request time-out, reconnect
// limit and bandwidth limit. Given before the first request and again whenever
// they change.
struct WorkerSetup {
    static constexpr FrameType kFrame = FrameType::Setup;
    std::vector<std::pair<std::string, platform::Credentials>> connections;
    std::vector<std::string> smb1Hosts;
    int timeoutMs = 0;
    uint32_t reconnectLimitMs = 0;
    // The run's bandwidth limit. Not a field: its schedule's descriptor goes along
    // with the set-up frame (see WorkerChannel::Setup), and the worker maps it.
    std::shared_ptr<platform::SharedRateLimit> rateLimit;
    uint64_t rateLimitId = 0;  // 0: no limit
};

// Owner -> worker: stop the running copy, hash or count.
struct WorkerCancel {
    static constexpr FrameType kFrame = FrameType::Cancel;
};

// Owner -> worker: copy one file.
struct WorkerCopy {
    static constexpr FrameType kFrame = FrameType::Copy;
    CopyRequest request;  // bytesCopied is not carried
    CopyOptions options;
};

// Worker -> owner: bytes of the running copy moved (or of the hash read) so far.
struct WorkerProgress {
    static constexpr FrameType kFrame = FrameType::Progress;
    uint64_t bytesMoved = 0;
};

// Worker -> owner: the copy's result.
struct WorkerDone {
    static constexpr FrameType kFrame = FrameType::Done;
    // Read as sent: a value this side does not know is the owner's to refuse (CopyWatch).
    CopyResult result = CopyError;
    uint64_t aclEntriesDropped = 0;
    uint32_t failure = 0;  // the platform's code for a failed result
    uint64_t bytesMoved = 0;  // all the copy moved, told or not
    // What a failed data copy was doing. Sent last: a frame without it (an older
    // worker) reads as Unknown, and so does a step this side does not know.
    platform::CopyStep failedStep = platform::CopyStep::Unknown;
};

// Owner -> worker: count the files and bytes below these folders, without the
// names the job leaves out.
struct WorkerCount {
    static constexpr FrameType kFrame = FrameType::Count;
    std::vector<std::string> roots;
    // The job's exclusion patterns as given (NamePatterns::Texts); the worker parses them.
    std::vector<std::string> excludePatterns;
    // Whether the destination compares names without regard to case (CountRules).
    bool namesIgnoreCase = false;
};

// Worker -> owner: a count so far, or the whole.
struct WorkerCounted {
    static constexpr FrameType kFrame = FrameType::Counted;
    TreeCount count;
    bool finished = false;  // every folder asked for has been counted
};

// Owner -> worker: read one file whole and hash it.
struct WorkerHash {
    static constexpr FrameType kFrame = FrameType::Hash;
    std::string path;
};

// Worker -> owner: the hash.
struct WorkerHashDone {
    static constexpr FrameType kFrame = FrameType::HashDone;
    uint32_t failure = 0;  // the platform's code: kSuccess, kRequestAborted or why the read failed
    uint64_t value = 0;    // XXH3-64 of what was read
    uint64_t bytesRead = 0;
};

// Owner -> worker: list one folder.
struct WorkerList {
    static constexpr FrameType kFrame = FrameType::List;
    std::string folder;
};

// Worker -> owner: a folder's whole listing ("." and ".." left out), or why there is none.
struct WorkerListed {
    static constexpr FrameType kFrame = FrameType::Listed;
    uint32_t failure = 0;  // the platform's code: kSuccess, or why the listing failed
    std::vector<platform::DirEntry> entries;
};

// Beyond this many entries a listing is not sent (frames stay bounded): the
// owner lists such a folder itself.
inline constexpr size_t kMaxListedEntries = 20000;

// What a worker started now is to be given: this process's connections, dialect
// permissions, request time-out and bandwidth limit, the run's `reconnectLimitMs`,
// and `alsoConnections` after this process's own (later entries win).
WorkerSetup CurrentWorkerSetup(uint32_t reconnectLimitMs,
                               const std::vector<std::pair<std::string, platform::Credentials>>& alsoConnections = {});

namespace wire {

template <class Io>
bool Fields(Io& io, platform::Credentials& m) {
    return io(m.userName) && io(m.password);
}

template <class Io>
bool Fields(Io& io, platform::FileInfo& m) {
    return io(m.attributes) && io(m.size) && io(m.times.creation) && io(m.times.lastAccess) &&
           io(m.times.lastWrite) && io(m.fileId);
}

template <class Io>
bool Fields(Io& io, platform::DirEntry& m) {
    return io(m.name) && io(m.info);
}

template <class Io>
bool Fields(Io& io, platform::DestinationState& m) {
    bool known = m.Known();
    std::optional<platform::FileInfo> file = m.File();
    bool sidesListed = m.SidesListed();
    bool sideFileListed = m.SideFileListed();
    if (!io(known) || !io(file) || !io(sidesListed) || !io(sideFileListed)) return false;
    if constexpr (Io::kReads) {
        if (!known) m = platform::DestinationState();
        else if (sidesListed) m = platform::DestinationState::Listed(std::move(file), sideFileListed);
        else m = platform::DestinationState::Seen(std::move(file));
    }
    return true;
}

template <class Io>
bool Fields(Io& io, CopyOptions& m) {
    return io(m.forceFullCopy) && io(m.copyAcl) && io(m.targetSystem) && io(m.destRoot);
}

template <class Io>
bool Fields(Io& io, TreeCount& m) {
    return io(m.files) && io(m.bytes) && io(m.folders) && io(m.foldersNotListed);
}

template <class Io>
bool Fields(Io& io, WorkerSetup& m) {
    return io(m.timeoutMs) && io(m.connections) && io(m.smb1Hosts) && io(m.reconnectLimitMs) && io(m.rateLimitId);
}

template <class Io>
bool Fields(Io&, WorkerCancel&) {
    return true;
}

template <class Io>
bool Fields(Io& io, WorkerCopy& m) {
    CopyRequest& r = m.request;
    return io(r.source) && io(r.destination) && io(r.sourceInfo) && io(r.destinationState) && io(m.options) &&
           io(r.sideVariant);
}

template <class Io>
bool Fields(Io& io, WorkerProgress& m) {
    return io(m.bytesMoved);
}

template <class Io>
bool Fields(Io& io, WorkerDone& m) {
    auto result = static_cast<int32_t>(m.result);
    if (!io(result) || !io(m.aclEntriesDropped) || !io(m.failure) || !io(m.bytesMoved)) return false;
    if constexpr (Io::kReads) m.result = static_cast<CopyResult>(result);
    // The failed step may be missing, or one this side does not know: see WorkerDone.
    uint8_t step = static_cast<uint8_t>(m.failedStep);
    if constexpr (Io::kReads) {
        if (io.AtEnd()) return true;
    }
    if (!io(step)) return false;
    if constexpr (Io::kReads) {
        if (step <= static_cast<uint8_t>(platform::CopyStep::Leftover))
            m.failedStep = static_cast<platform::CopyStep>(step);
    }
    return true;
}

template <class Io>
bool Fields(Io& io, WorkerCount& m) {
    return io(m.roots) && io(m.excludePatterns) && io(m.namesIgnoreCase);
}

template <class Io>
bool Fields(Io& io, WorkerCounted& m) {
    return io(m.count) && io(m.finished);
}

template <class Io>
bool Fields(Io& io, WorkerHash& m) {
    return io(m.path);
}

template <class Io>
bool Fields(Io& io, WorkerHashDone& m) {
    return io(m.failure) && io(m.value) && io(m.bytesRead);
}

template <class Io>
bool Fields(Io& io, WorkerList& m) {
    return io(m.folder);
}

template <class Io>
bool Fields(Io& io, WorkerListed& m) {
    return io(m.failure) && io.List(m.entries, kMaxListedEntries);
}

}  // namespace wire

}  // namespace velunor
