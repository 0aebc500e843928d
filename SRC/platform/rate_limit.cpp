/*
 * Paces reads against one shared timeline: each read pushes the schedule's free time forward by
 * its cost, then sleeps until its own start. AwaitReadBudget fetches the process-wide limit, cuts
 * the read to a slice, reserves it through ReserveBytes and waits. The mutex guards just the
 * pointer to the current limit; the mapped schedule is advanced by compare-and-swap, so processes
 * sharing it need no common lock.
 */
#include "platform/rate_limit.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>

namespace velunor::platform {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr uint64_t kSmallestSlice = 1024;
// A stop is looked for this often while a read waits for its slot.
constexpr int64_t kWaitStepNs = 50'000'000;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

std::mutex currentMutex;
std::shared_ptr<SharedRateLimit> current;

}  // namespace

// At 1,000,000 bytes a second, 250,000 bytes cost 250 ms. After a long idle the start is now - 100
// ms, so the wait is 0 and the schedule is free at now + 150 ms; a second such read at the same
// moment waits 150 ms.
int64_t ReserveBytes(RateSchedule& schedule, uint64_t bytes, int64_t nowNs) {
    const int64_t rate = std::max<int64_t>(schedule.bytesPerSecond, 1);
    // 128 bits, since bytes times 10^9 overflows 64 bits from about 18.4 GB on; the cap of one
    // hour below keeps the cost within int64_t.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * kNsPerSecond / static_cast<uint64_t>(rate);
    const int64_t cost = static_cast<int64_t>(std::min<unsigned __int128>(scaled, kNsPerSecond * 3600LL));
    int64_t seen = schedule.freeAtNs.load(std::memory_order_relaxed);
    for (;;) {
        const int64_t start = std::max(seen, nowNs - kRateBurstNs);
        // A failed exchange reloads `seen`, so the start is worked out again from the other
        // reader's reservation.
        if (schedule.freeAtNs.compare_exchange_weak(seen, start + cost, std::memory_order_relaxed))
            return start > nowNs ? start - nowNs : 0;
    }
}

uint64_t RateSliceBytes(uint64_t bytesPerSecond, int copies) {
    // 8,000,000 bytes a second over 4 copies gives 16 sharers and slices of 500,000 bytes, 62.5 ms
    // each.
    const uint64_t sharers = static_cast<uint64_t>(std::max(copies, 1)) * 4;
    return std::max(bytesPerSecond / sharers, kSmallestSlice);
}

std::shared_ptr<SharedRateLimit> SharedRateLimit::Create(uint64_t bytesPerSecond, int copies) {
    static std::atomic<uint32_t> created{0};
    const int fd = memfd_create("velunor-rate", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    void* memory = MAP_FAILED;
    // A new memfd is empty; touching a mapping beyond its end would raise SIGBUS.
    if (ftruncate(fd, sizeof(RateSchedule)) == 0)
        memory = mmap(nullptr, sizeof(RateSchedule), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* schedule = new (memory) RateSchedule;
    schedule->bytesPerSecond = static_cast<int64_t>(bytesPerSecond);
    schedule->sliceBytes = RateSliceBytes(bytesPerSecond, copies);
    schedule->id = (static_cast<uint64_t>(getpid()) << 32) | ++created;
    // The first reads start at once, as after any idle time.
    schedule->freeAtNs.store(MonotonicNs() - kRateBurstNs);
    return std::shared_ptr<SharedRateLimit>(new SharedRateLimit(fd, schedule));
}

std::shared_ptr<SharedRateLimit> SharedRateLimit::Adopt(int descriptor) {
    if (descriptor < 0) return nullptr;
    struct stat info{};
    void* memory = MAP_FAILED;
    if (fstat(descriptor, &info) == 0 && static_cast<size_t>(info.st_size) >= sizeof(RateSchedule))
        memory = mmap(nullptr, sizeof(RateSchedule), PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    // The mapping outlives its descriptor, so this close serves success and failure alike.
    close(descriptor);
    if (memory == MAP_FAILED) return nullptr;
    return std::shared_ptr<SharedRateLimit>(new SharedRateLimit(-1, static_cast<RateSchedule*>(memory)));
}

SharedRateLimit::~SharedRateLimit() {
    munmap(schedule_, sizeof(RateSchedule));
    if (descriptor_ >= 0) close(descriptor_);
}

void SetCopyRateLimit(std::shared_ptr<SharedRateLimit> limit) {
    std::lock_guard lock(currentMutex);
    current = std::move(limit);
}

std::shared_ptr<SharedRateLimit> CopyRateLimit() {
    std::lock_guard lock(currentMutex);
    return current;
}

size_t AwaitReadBudget(size_t wanted, const std::atomic<int32_t>* cancel) {
    if (wanted == 0) return wanted;
    // This reference keeps the schedule mapped through the wait, even if the limit is replaced
    // meanwhile.
    const std::shared_ptr<SharedRateLimit> limit = CopyRateLimit();
    if (!limit) return wanted;
    RateSchedule& schedule = limit->Schedule();
    // At least 1 byte: MoveData takes a read of 0 for a source that shrank.
    const size_t granted = static_cast<size_t>(std::min<uint64_t>(wanted, std::max<uint64_t>(schedule.sliceBytes, 1)));
    const int64_t now = MonotonicNs();
    const int64_t until = now + ReserveBytes(schedule, granted, now);
    for (int64_t left = until - now; left > 0; left = until - MonotonicNs()) {
        // The reservation stays spent and the grant is still returned; the caller checks for the
        // stop itself.
        if (cancel && cancel->load() != 0) break;
        std::this_thread::sleep_for(std::chrono::nanoseconds(std::min(left, kWaitStepNs)));
    }
    return granted;
}

CopyRateLimitScope::CopyRateLimitScope(uint64_t bytesPerSecond, int copies) {
    if (bytesPerSecond == 0) return;
    SetCopyRateLimit(SharedRateLimit::Create(bytesPerSecond, copies));
    installed_ = true;
}

CopyRateLimitScope::~CopyRateLimitScope() {
    // A scope made with 0 leaves whatever limit is set untouched.
    if (installed_) SetCopyRateLimit(nullptr);
}

}  // namespace velunor::platform
