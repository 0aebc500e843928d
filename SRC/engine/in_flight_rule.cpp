#include "engine/in_flight_rule.h"

#include <algorithm>

namespace velunor {

namespace {

// A doubling must bring a quarter more work a second to be kept: over a link that
// round trips bound it brings nearly twice as much, where the cores are the limit
// it brings noise.
constexpr double kGain = 1.25;
// A measurement lasts at least this long and this many copy ends, so that the
// scheduler's noise on a fast loopback and the spread of a few copies over a slow
// link both average out.
constexpr auto kMinWindow = std::chrono::milliseconds(200);
constexpr int kMinEnds = 8;
// A file is one unit of work (its requests), plus one for each MiB it moves: a
// doubling pays for big files only when it moves more bytes a second.
constexpr double kBytesPerUnit = 1024.0 * 1024.0;

}  // namespace

InFlightRule::InFlightRule(int start, int ceiling)
    : limit_(std::clamp(start, 1, std::max(ceiling, 1))), ceiling_(std::max(ceiling, 1)) {
    BeginLevel(limit_);
}

void InFlightRule::BeginLevel(int limit) {
    limit_ = limit;
    // At the ceiling with no level before it there is nothing left to choose; a
    // doubling that reached the ceiling is measured like any other.
    if (limit_ >= ceiling_ && previousRate_ == 0) {
        phase_ = Phase::Settled;
        return;
    }
    // The first ends at a new level include the new workers' start and sessions.
    phase_ = Phase::WarmUp;
    warmUpLeft_ = limit_;
}

int InFlightRule::CopyEnded(Clock::time_point now, uint64_t bytes, bool backlog) {
    switch (phase_) {
        case Phase::Settled:
            return limit_;
        case Phase::WarmUp:
            if (--warmUpLeft_ > 0) return limit_;
            phase_ = Phase::Measure;
            windowStart_ = now;
            ends_ = backlogEnds_ = 0;
            units_ = 0;
            return limit_;
        case Phase::Measure:
            break;
    }
    ++ends_;
    if (backlog) ++backlogEnds_;
    units_ += 1.0 + static_cast<double>(bytes) / kBytesPerUnit;
    const auto elapsed = now - windowStart_;
    if (ends_ < std::max(kMinEnds, limit_) || elapsed < kMinWindow) return limit_;
    if (backlogEnds_ * 4 < ends_ * 3) {
        // Copies often found nothing waiting: the walk set the pace. Measure again.
        windowStart_ = now;
        ends_ = backlogEnds_ = 0;
        units_ = 0;
        return limit_;
    }
    Decide(units_ / std::chrono::duration<double>(elapsed).count());
    return limit_;
}

void InFlightRule::Decide(double rate) {
    if (previousRate_ > 0 && rate < previousRate_ * kGain) {
        // The last doubling did not pay: back to the level before, and stay.
        limit_ = previousLimit_;
        phase_ = Phase::Settled;
        return;
    }
    if (limit_ >= ceiling_) {
        phase_ = Phase::Settled;
        return;
    }
    previousRate_ = rate;
    previousLimit_ = limit_;
    BeginLevel(std::min(limit_ * 2, ceiling_));
}

}  // namespace velunor
