#pragma once
// The byte budget of a run with a bandwidth limit, kept by all its copies
// together, in this process or in the copy workers. The schedule is one atomic in
// a block of shared memory (a memfd) that the run creates and hands to every copy
// worker with its setup. A read reserves its slot with one atomic step (the time
// the schedule is free again moves on by the read's share of a second) and then
// waits for that slot by itself: nobody hands out budget, so the run's process
// stays free for the copies' watchdogs, and listings and other requests never
// queue behind the copies.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velunor::platform {

struct RateSchedule {
    std::atomic<int64_t> freeAtNs{0};  // when the next slot starts (CLOCK_MONOTONIC, the same in every process)
    int64_t bytesPerSecond = 0;
    uint64_t sliceBytes = 0;           // a read under the limit asks for at most this much at a time
    uint64_t id = 0;                   // tells one run's schedule from the next
};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the schedule is shared between processes");

// Idle time credited to the schedule: a copy that paused for a listing may catch up
// this much, no more.
inline constexpr int64_t kRateBurstNs = 100'000'000;

// Reserves `bytes` at `nowNs`: the nanoseconds to wait before reading them.
int64_t ReserveBytes(RateSchedule& schedule, uint64_t bytes, int64_t nowNs);

// What one read asks for at `bytesPerSecond` with `copies` copies at once: a file
// that finds every other copy's slot reserved ahead of it waits a quarter second
// at most (above a floor of 1 KiB, that is from 4 KiB a second per copy).
uint64_t RateSliceBytes(uint64_t bytesPerSecond, int copies);

// One schedule in shared memory; unmapped with the last reference.
class SharedRateLimit {
public:
    // A new schedule; null when the memory cannot be had.
    static std::shared_ptr<SharedRateLimit> Create(uint64_t bytesPerSecond, int copies);
    // The schedule another process created, from its descriptor (taken over and
    // closed); null when it cannot be mapped.
    static std::shared_ptr<SharedRateLimit> Adopt(int descriptor);
    ~SharedRateLimit();
    SharedRateLimit(const SharedRateLimit&) = delete;
    SharedRateLimit& operator=(const SharedRateLimit&) = delete;

    // What a worker is to be given; -1 for an adopted schedule.
    int Descriptor() const { return descriptor_; }
    RateSchedule& Schedule() const { return *schedule_; }

private:
    SharedRateLimit(int descriptor, RateSchedule* schedule) : descriptor_(descriptor), schedule_(schedule) {}
    int descriptor_;
    RateSchedule* schedule_;
};

// The limit this process's copies keep to; null: none.
void SetCopyRateLimit(std::shared_ptr<SharedRateLimit> limit);
std::shared_ptr<SharedRateLimit> CopyRateLimit();

// How many of the `wanted` bytes the copy's next read may ask for, once their slot
// has come: all of them, at once, without a limit. A stop cuts the wait short.
size_t AwaitReadBudget(size_t wanted, const std::atomic<int32_t>* cancel);

// The run's limit of `bytesPerSecond` (0: none) for the scope's lifetime.
class CopyRateLimitScope {
public:
    CopyRateLimitScope(uint64_t bytesPerSecond, int copies);
    ~CopyRateLimitScope();
    CopyRateLimitScope(const CopyRateLimitScope&) = delete;
    CopyRateLimitScope& operator=(const CopyRateLimitScope&) = delete;

private:
    bool installed_ = false;
};

}  // namespace velunor::platform
