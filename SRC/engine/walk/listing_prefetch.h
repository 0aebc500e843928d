#pragma once
// Lists the folders a walk is about to enter ahead of it, several at once, in
// file worker processes of their own: over a link every listing costs round
// trips, which the walk would otherwise wait for one folder after another. The
// walk still takes each listing when it reaches the folder, so what it does and
// logs, and in which order, stays as it was; a folder that was not fetched ahead
// (too many ahead, too long, or the fetch failed) it lists itself.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/copy_types.h"
#include "engine/workers/worker_starter.h"
#include "platform/connection_table.h"
#include "platform/file_system.h"

namespace velunor {

// A listing taken whole, handed to code that reads a platform listing.
class ListedEntries final : public platform::DirListing {
public:
    explicit ListedEntries(std::vector<platform::DirEntry> entries) : entries_(std::move(entries)) {}
    platform::ErrorCode Next(platform::DirEntry& out) override;
    bool Rewind() override {
        next_ = 0;
        return true;
    }

private:
    std::vector<platform::DirEntry> entries_;
    size_t next_ = 0;
};

class ListingPrefetch {
public:
    // At most this many listings are running or waiting to be taken.
    static constexpr size_t kMaxAhead = 32;
    // The processes start once this many folders are known to be ahead: each
    // sets up a session on every server, which a small tree never wins back
    // (from 16 ahead, a no-op pass over 20 folders took 10 to 43 % longer).
    static constexpr size_t kStartWhenAhead = 64;
    // At most this many folders are remembered as wanted; those needed last
    // give way, and the walk lists them itself.
    static constexpr size_t kMaxWanted = 4096;

    // `processes` listings run at once, each process connected with this
    // process's connections plus `connections`, started when the walk has
    // kStartWhenAhead folders ahead, from `workers`. `stop` ends every wait.
    ListingPrefetch(int processes, std::vector<std::pair<std::string, platform::Credentials>> connections,
                    const CancelFlag* stop, const WorkerStarter& workers = ProcessWorkers());
    // Kills the processes (one may be stuck on a server) and waits for their threads.
    ~ListingPrefetch();
    ListingPrefetch(const ListingPrefetch&) = delete;
    ListingPrefetch& operator=(const ListingPrefetch&) = delete;

    // The walk will need these folders in this order, before anything asked for
    // earlier. They are listed as processes come free, while no more than
    // kMaxAhead listings are running or waiting to be taken. The processes start
    // on the first call that finds kStartWhenAhead folders ahead with `mayStart`.
    void Ask(const std::vector<std::string>& folders, bool mayStart);
    // The entries of `folder` ("." and ".." left out) when they have come, or
    // are on their way from a process that has listed before (waiting for them);
    // empty when the walk should list the folder itself: it was not asked for,
    // its listing has not started or waits for a process still connecting, it
    // failed, or a stop came.
    std::optional<std::vector<platform::DirEntry>> Take(const std::string& folder);
    // The walk will not take `folder` after all.
    void Forget(const std::string& folder);

private:
    enum class State { Running, Ready, Failed };
    struct Slot {
        State state = State::Running;
        // Running on a process that has answered before (connected already).
        bool warm = false;
        std::vector<platform::DirEntry> entries;
    };

    void Serve();
    bool Stopped() const;
    void Unwant(const std::string& folder);

    std::vector<std::pair<std::string, platform::Credentials>> connections_;
    const CancelFlag* stop_;
    const WorkerStarter& workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> wanted_;               // asked for, not started: needed first at the front
    std::unordered_set<std::string> wantedSet_;    // the same, to look up
    std::unordered_map<std::string, Slot> slots_;  // started and not yet taken
    int processes_;
    int serving_ = 0;                              // processes still able to list
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// True for a path on a server (where a listing costs round trips).
bool IsNetworkPath(const std::string& path);

}  // namespace velunor
