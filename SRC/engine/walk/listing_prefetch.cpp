#include "engine/walk/listing_prefetch.h"

#include <algorithm>
#include <chrono>

#include "engine/workers/worker_channel.h"

namespace velunor {

namespace {
// How often a waiting thread looks for a stop or for the end.
constexpr auto kPoll = std::chrono::milliseconds(100);
}  // namespace

platform::ErrorCode ListedEntries::Next(platform::DirEntry& out) {
    if (next_ == entries_.size()) return platform::kNoMoreFiles;
    out = entries_[next_++];
    return platform::kSuccess;
}

bool IsNetworkPath(const std::string& path) { return path.rfind("\\\\?\\UNC\\", 0) == 0; }

ListingPrefetch::ListingPrefetch(int processes, std::vector<std::pair<std::string, platform::Credentials>> connections,
                                 const CancelFlag* stop, const WorkerStarter& workers)
    : connections_(std::move(connections)), stop_(stop), workers_(workers), processes_(std::max(processes, 0)) {
    serving_ = processes_;
}

ListingPrefetch::~ListingPrefetch() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool ListingPrefetch::Stopped() const { return stop_ && stop_->load() != 0; }

void ListingPrefetch::Unwant(const std::string& folder) {
    // Most folders the walk takes were started, or are at the front.
    if (wantedSet_.erase(folder) == 0) return;
    auto it = std::find(wanted_.begin(), wanted_.end(), folder);
    if (it != wanted_.end()) wanted_.erase(it);
}

void ListingPrefetch::Ask(const std::vector<std::string>& folders, bool mayStart) {
    {
        std::lock_guard lock(mutex_);
        if (serving_ == 0 || closing_) return;
        // Last first, each to the front: the first of them is then listed first.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
            if (slots_.count(*it) || !wantedSet_.insert(*it).second) continue;
            wanted_.push_front(*it);
            if (wanted_.size() > kMaxWanted) {
                wantedSet_.erase(wanted_.back());
                wanted_.pop_back();
            }
        }
        if (threads_.empty() && mayStart && wanted_.size() >= kStartWhenAhead)
            for (int i = 0; i < processes_; ++i) threads_.emplace_back([this] { Serve(); });
    }
    changed_.notify_all();
}

std::optional<std::vector<platform::DirEntry>> ListingPrefetch::Take(const std::string& folder) {
    std::unique_lock lock(mutex_);
    Unwant(folder);
    for (;;) {
        auto it = slots_.find(folder);
        if (it == slots_.end()) return std::nullopt;
        if (it->second.state == State::Ready) {
            std::vector<platform::DirEntry> entries = std::move(it->second.entries);
            slots_.erase(it);
            changed_.notify_all();
            return entries;
        }
        // Listing it here costs a few round trips: less than waiting for a
        // process to connect.
        const bool worthWaiting = it->second.state == State::Running && it->second.warm;
        if (!worthWaiting || Stopped() || closing_ || serving_ == 0) {
            slots_.erase(it);
            changed_.notify_all();
            return std::nullopt;
        }
        changed_.wait_for(lock, kPoll);
    }
}

void ListingPrefetch::Forget(const std::string& folder) {
    std::lock_guard lock(mutex_);
    Unwant(folder);
    if (slots_.erase(folder)) changed_.notify_all();  // a listing that runs is dropped when it comes
}

void ListingPrefetch::Serve() {
    // Started on this thread: the process ends with it.
    WorkerChannel worker(workers_);
    bool ready = worker.Start();
    if (ready) {
        // A server that went away is waited for by the walk, which lists the folder itself.
        ready = worker.Setup(CurrentWorkerSetup(0, connections_));
    }
    // Nobody will take a listing still running at the end: the process may be stuck on a server.
    const WorkerChannel::Rules rules{
        [] { return static_cast<int>(kPoll.count()); },
        [this] {
            std::lock_guard look(mutex_);
            return closing_ ? WorkerChannel::Next::Abandon : WorkerChannel::Next::Wait;
        },
        nullptr,
    };
    std::unique_lock lock(mutex_);
    bool warm = false;
    while (ready) {
        changed_.wait_for(lock, kPoll,
                          [this] { return closing_ || (!wanted_.empty() && slots_.size() < kMaxAhead); });
        if (closing_) break;
        if (wanted_.empty() || slots_.size() >= kMaxAhead) continue;
        const std::string folder = wanted_.front();
        wanted_.pop_front();
        wantedSet_.erase(folder);
        slots_[folder] = Slot{State::Running, warm, {}};
        lock.unlock();
        WorkerListed listed;
        const bool answered =
            worker.Send(WorkerList{folder}) && worker.Await(listed, rules) == WorkerChannel::Ending::Answered;
        lock.lock();
        auto it = slots_.find(folder);
        if (it != slots_.end()) {
            if (answered && listed.failure == platform::kSuccess) {
                it->second.state = State::Ready;
                it->second.entries = std::move(listed.entries);
            } else {
                it->second.state = State::Failed;
            }
        }
        changed_.notify_all();
        ready = answered;
        warm = answered;
    }
    // This process lists no more: when none does, nothing wanted will come.
    if (--serving_ == 0) {
        wanted_.clear();
        wantedSet_.clear();
    }
    changed_.notify_all();
}

}  // namespace velunor
