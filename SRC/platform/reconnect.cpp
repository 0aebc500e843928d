#include "platform/reconnect.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace velunor::platform {

namespace {

using Clock = std::chrono::steady_clock;

thread_local ReconnectScope* currentScope = nullptr;

constexpr auto kFirstPause = std::chrono::milliseconds(250);
constexpr auto kLongestPause = std::chrono::seconds(8);
constexpr auto kSlice = std::chrono::milliseconds(100);
constexpr auto kAliveEvery = std::chrono::seconds(1);

bool Stopped(const std::atomic<int32_t>* stop) { return stop && stop->load() != 0; }

// When each host that is down now stopped answering.
class OutageClock {
public:
    static OutageClock& Instance() {
        static OutageClock clock;
        return clock;
    }
    Clock::time_point Begin(const std::string& host) {
        std::lock_guard<std::mutex> lock(mutex_);
        return since_.try_emplace(host, Clock::now()).first->second;
    }
    void End(const std::string& host) {
        std::lock_guard<std::mutex> lock(mutex_);
        since_.erase(host);
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        since_.clear();
    }

private:
    std::mutex mutex_;
    std::map<std::string, Clock::time_point> since_;
};

}  // namespace

void ForgetOutages() { OutageClock::Instance().Clear(); }

ReconnectScope::ReconnectScope(const std::atomic<int32_t>* stop, std::function<void()> alive, uint32_t limitMs)
    : stop_(stop), alive_(std::move(alive)), limitMs_(limitMs), outer_(currentScope) {
    currentScope = this;
}

ReconnectScope::~ReconnectScope() { currentScope = outer_; }

namespace {

// Sleeps until `wakeAt` in short slices, telling `alive` every second where one
// is given; false as soon as either stop is set.
bool PauseUntil(Clock::time_point wakeAt, const std::atomic<int32_t>* stop, const std::atomic<int32_t>* scopeStop,
                const std::function<void()>* alive, Clock::time_point* aliveAt) {
    while (Clock::now() < wakeAt) {
        if (Stopped(stop) || Stopped(scopeStop)) return false;
        if (alive && *alive && Clock::now() >= *aliveAt) {
            (*alive)();
            *aliveAt = Clock::now() + kAliveEvery;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, wakeAt - Clock::now()));
    }
    return true;
}

// A failure no code explains: a server restarting under a run now and then
// answers with a status that libsmbclient maps to no errno of a lost
// connection. Such a request is tried once more, after a short pause, before
// its failure stands; a lost connection then shows as one.
ErrorCode TryAgainIfUnexplained(const std::function<ErrorCode()>& request, const std::atomic<int32_t>* stop,
                                const std::atomic<int32_t>* scopeStop) {
    ErrorCode rc = request();
    if (rc != kGenericFailure) return rc;
    return PauseUntil(Clock::now() + kFirstPause, stop, scopeStop, nullptr, nullptr) ? request() : rc;
}

}  // namespace

ErrorCode WithReconnect(const std::string& host, const std::function<ErrorCode()>& request,
                        const std::atomic<int32_t>* stop) {
    ReconnectScope* scope = currentScope;
    if (host.empty() || scope == nullptr) return request();
    ErrorCode rc = TryAgainIfUnexplained(request, stop, scope->stop_);
    OutageClock& outages = OutageClock::Instance();
    if (!IsConnectionFailure(rc)) {
        outages.End(host);
        return rc;
    }
    // A host that has been down for the whole limit gets one try per request.
    const auto giveUpAt = outages.Begin(host) + std::chrono::milliseconds(scope->limitMs_);
    auto pause = std::chrono::duration_cast<Clock::duration>(kFirstPause);
    auto aliveAt = Clock::now() + kAliveEvery;
    while (IsConnectionFailure(rc) && Clock::now() < giveUpAt) {
        if (!PauseUntil(std::min(Clock::now() + pause, giveUpAt), stop, scope->stop_, &scope->alive_, &aliveAt))
            return rc;
        pause = std::min<Clock::duration>(pause * 2, kLongestPause);
        rc = TryAgainIfUnexplained(request, stop, scope->stop_);
    }
    if (!IsConnectionFailure(rc)) outages.End(host);
    return rc;
}

}  // namespace velunor::platform
