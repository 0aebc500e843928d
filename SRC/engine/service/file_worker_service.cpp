#include "engine/service/file_worker_service.h"

#include <chrono>
#include <list>

#include "engine/copy/content_hash.h"
#include "engine/copy/copy_worker.h"
#include "engine/base/name_patterns.h"
#include "engine/walk/whole_listing.h"
#include "engine/workers/worker_protocol.h"
#include "platform/connection_table.h"
#include "platform/rate_limit.h"
#include "platform/reconnect.h"
#include "platform/services.h"
#include "platform/smb_protocol_range.h"
#include "platform/smb_session.h"

namespace velunor {

void WorkerEnding::TellStop() {
    std::lock_guard lock(mutex_);
    for (std::atomic<int32_t>* stop : stops_) stop->store(1);
}

void WorkerEnding::End() {
    TellStop();
    std::lock_guard lock(mutex_);
    ended_ = true;
}

void WorkerEnding::Watch(std::atomic<int32_t>* stop) {
    std::lock_guard lock(mutex_);
    stops_.push_back(stop);
    if (ended_) stop->store(1);
}

void WorkerEnding::Unwatch(std::atomic<int32_t>* stop) {
    std::lock_guard lock(mutex_);
    std::erase(stops_, stop);
}

// A request's stop flags, set when the service's owner ends it (none in a
// worker process of its own: its owner kills it).
class WatchedStop {
public:
    WatchedStop(WorkerEnding* ending, std::initializer_list<std::atomic<int32_t>*> stops)
        : ending_(ending), stops_(stops) {
        if (ending_)
            for (std::atomic<int32_t>* stop : stops_) ending_->Watch(stop);
    }
    ~WatchedStop() {
        if (ending_)
            for (std::atomic<int32_t>* stop : stops_) ending_->Unwatch(stop);
    }
    WatchedStop(const WatchedStop&) = delete;
    WatchedStop& operator=(const WatchedStop&) = delete;

private:
    WorkerEnding* ending_;
    std::vector<std::atomic<int32_t>*> stops_;
};

namespace {

enum class WorkerHome { OwnProcess, OwnersProcess };

// What the owner said last about connections and dialects.
class AppliedSetup {
public:
    explicit AppliedSetup(WorkerHome home) : home_(home) {}

    void Apply(const WorkerSetup& setup) {
        reconnectLimitMs_ = setup.reconnectLimitMs;
        if (home_ == WorkerHome::OwnersProcess) return;
        platform::ConnectionTable::Instance().ReplaceAll(setup.connections);
        smb1_.clear();
        for (const std::string& host : setup.smb1Hosts) smb1_.emplace_back(host);
        auto& session = platform::SmbSession::Instance();
        if (setup.timeoutMs > 0 && setup.timeoutMs != session.TimeoutMs()) session.SetTimeoutMs(setup.timeoutMs);
        platform::ForgetOutages();
        // Sessions authenticated under earlier credentials must not answer for these.
        session.PurgeIdleSessions();
        platform::SetCopyRateLimit(setup.rateLimit);
    }

    uint32_t ReconnectLimitMs() const { return reconnectLimitMs_; }

private:
    WorkerHome home_;
    uint32_t reconnectLimitMs_ = 0;
    std::list<platform::Smb1Permission> smb1_;
};

// Takes what the owner has sent meanwhile: true when the running request is to
// stop (asked to, or the owner is gone).
bool LookForStop(FrameChannel& channel, bool& ownerGone) {
    FrameType type{};
    std::string payload;
    for (;;) {
        const auto received = channel.Receive(0, type, payload);
        if (received == FrameChannel::Received::TimedOut) return false;
        if (received == FrameChannel::Received::Closed) {
            ownerGone = true;
            return true;
        }
        if (type == FrameType::Cancel) return true;
    }
}

// Tells the owner how far the running request has got, and looks for its stop
// request, at most every kTellEvery: a small file's copy ends before the first
// telling, and its Done frame carries the bytes, so it costs the owner one wake-up.
// A first telling of kTellAtOnceBytes or more goes at once: a server that stalls
// right after a file's first large read would otherwise leave the owner's
// display without those bytes for as long as the stall lasts.
class ProgressTeller {
public:
    ProgressTeller(FrameChannel& channel, bool& ownerGone) : channel_(channel), ownerGone_(ownerGone) {}

    // True when the running request is to stop.
    bool TellAndLook(uint64_t soFar) {
        const auto now = Clock::now();
        const bool firstLarge = !told_ && soFar >= kTellAtOnceBytes;
        if (now - lastTold_ < kTellEvery && !firstLarge) return false;
        lastTold_ = now;
        told_ = true;
        if (!channel_.Send(WorkerProgress{soFar})) ownerGone_ = true;
        return LookForStop(channel_, ownerGone_);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kTellEvery = std::chrono::milliseconds(50);
    static constexpr uint64_t kTellAtOnceBytes = 256 * 1024;
    FrameChannel& channel_;
    bool& ownerGone_;
    Clock::time_point lastTold_ = Clock::now();
    bool told_ = false;
};

// One copy, with its progress told to the owner as it goes and the owner's stop
// request looked for after its reads and writes, at the teller's pace.
WorkerDone RunCopy(FrameChannel& channel, WorkerCopy& copy, uint32_t reconnectLimitMs, bool& ownerGone,
                   WorkerEnding* ending) {
    std::atomic<uint64_t> moved{0};
    CancelFlag stopRequested{0};
    copy.request.bytesCopied = &moved;
    CopyWorkerParams params;
    params.request = &copy.request;
    params.cancelRequested = &stopRequested;
    params.options = copy.options;
    const WatchedStop watched(ending, {&stopRequested, &params.fileCancel});
    ProgressTeller teller(channel, ownerGone);
    params.progressHook = [&] {
        if (teller.TellAndLook(moved.load())) {
            stopRequested.store(1);
            params.fileCancel.store(1);
        }
    };
    // Waiting for a connection tells the owner's watchdog that the copy is alive.
    platform::ReconnectScope reconnect(&params.fileCancel, params.progressHook, reconnectLimitMs);
    WorkerDone done;
    done.result = CopyWorker(params);
    done.aclEntriesDropped = copy.request.aclEntriesDropped;
    done.failure = copy.request.failure;
    done.failedStep = copy.request.failedStep;
    done.bytesMoved = moved.load();
    return done;
}

// Counts the folders asked for, telling the owner the counts now and then and
// once more at the end; a stop or the owner's going ends it early.
bool RunCount(FrameChannel& channel, const std::vector<std::string>& roots, const NamePatterns& excludes,
              WorkerEnding* ending) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kReportEvery = std::chrono::milliseconds(200);
    CancelFlag stopRequested{0};
    const WatchedStop watched(ending, {&stopRequested});
    bool ownerGone = false;
    WorkerCounted counted;
    auto lastReport = Clock::now();
    // counted.count is the tally CountTree adds to, so the report sends it as it stands.
    const TreeCountReport report = [&](const TreeCount&) {
        if (LookForStop(channel, ownerGone)) stopRequested.store(1);
        if (Clock::now() - lastReport < kReportEvery) return;
        lastReport = Clock::now();
        if (!channel.Send(counted)) {
            ownerGone = true;
            stopRequested.store(1);
        }
    };
    for (const std::string& root : roots)
        if (!CountTree(root, &stopRequested, counted.count, report, &excludes)) break;
    if (ownerGone) return false;
    counted.finished = stopRequested.load() == 0;
    return channel.Send(counted);
}

// One file read whole for its hash, told and stoppable as a copy is.
WorkerHashDone RunHash(FrameChannel& channel, const std::string& path, bool& ownerGone, WorkerEnding* ending) {
    CancelFlag stopRequested{0};
    const WatchedStop watched(ending, {&stopRequested});
    ContentHash hash;
    ProgressTeller teller(channel, ownerGone);
    const platform::ErrorCode rc = HashFileContent(path, &stopRequested, hash, [&](uint64_t soFar) {
        if (teller.TellAndLook(soFar)) stopRequested.store(1);
    });
    return WorkerHashDone{static_cast<uint32_t>(rc), hash.value, hash.bytesRead};
}

// A folder's listing read whole. The worker does not wait for a server that
// went away: the owner then lists the folder itself, and waits there.
WorkerListed RunList(const std::string& folder) {
    WorkerListed listed;
    listed.failure = ReadWholeListing(folder, kMaxListedEntries, listed.entries);
    return listed;
}

int Serve(int fd, WorkerHome home, WorkerEnding* ending) {
    FrameChannel channel(fd);
    AppliedSetup applied(home);
    for (;;) {
        FrameType type{};
        std::string payload;
        if (channel.Receive(-1, type, payload) != FrameChannel::Received::Frame) return 0;
        if (type == FrameType::Setup) {
            WorkerSetup setup;
            if (!wire::Decode(payload, setup)) return 1;
            // A limit's schedule comes with its frame; one that cannot be mapped leaves no limit.
            if (setup.rateLimitId != 0) setup.rateLimit = platform::SharedRateLimit::Adopt(channel.TakeDescriptor());
            applied.Apply(setup);
        } else if (type == FrameType::Copy) {
            WorkerCopy copy;
            if (!wire::Decode(payload, copy)) return 1;
            bool ownerGone = false;
            const WorkerDone done = RunCopy(channel, copy, applied.ReconnectLimitMs(), ownerGone, ending);
            if (ownerGone || !channel.Send(done)) return 0;
        } else if (type == FrameType::Count) {
            WorkerCount count;
            NamePatterns excludes;
            PatternError badPattern;
            if (!wire::Decode(payload, count) || !NamePatterns::Parse(count.excludePatterns, excludes, badPattern))
                return 1;
            if (!RunCount(channel, count.roots, excludes, ending)) return 0;
        } else if (type == FrameType::List) {
            WorkerList list;
            if (!wire::Decode(payload, list)) return 1;
            if (!channel.Send(RunList(list.folder))) return 0;
        } else if (type == FrameType::Hash) {
            WorkerHash hash;
            if (!wire::Decode(payload, hash)) return 1;
            bool ownerGone = false;
            const WorkerHashDone done = RunHash(channel, hash.path, ownerGone, ending);
            if (ownerGone || !channel.Send(done)) return 0;
        }
        // A stop that arrives after its copy ended has nothing left to stop.
    }
}

}  // namespace

int ServeFileWork(int fd) { return Serve(fd, WorkerHome::OwnProcess, nullptr); }

int ServeFileWorkBesideOwner(int fd, WorkerEnding& ending) { return Serve(fd, WorkerHome::OwnersProcess, &ending); }

}  // namespace velunor
