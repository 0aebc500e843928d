#include "engine/copy/in_flight_rule.h"

#include <algorithm>

namespace velunor {

namespace {

// A doubling must bring a quarter more work a second to be kept: over a link that
// round trips bound it brings nearly twice as much, where the cores are the limit
// it brings noise.
constexpr double kGain = 1.25;
// A doubling that brought nearly twice as much says the copies only wait for round
// trips: the next step quadruples, so a short job over a slow link reaches its level
// before it is over.
constexpr double kNearlyTwice = 1.75;
// A measurement spans at least this long and this many copies (and half the level),
// so that the scheduler's noise on a fast loopback and the spread of a few copies over
// a slow link both average out.
constexpr auto kMinWindow = std::chrono::milliseconds(200);
constexpr int kMinEnds = 4;
// A file is one unit of work (its requests), plus one for each MiB it moves: a
// doubling pays for big files only when it moves more bytes a second.
constexpr double kBytesPerUnit = 1024.0 * 1024.0;

}  // namespace

InFlightRule::InFlightRule(int start, int ceiling)
    : limit_(std::clamp(start, 1, std::max(ceiling, 1))), ceiling_(std::max(ceiling, 1)) {
    BeginLevel(limit_, Clock::time_point::min());
}

void InFlightRule::BeginLevel(int limit, Clock::time_point now) {
    limit_ = limit;
    // At the ceiling with no level before it there is nothing left to choose; a
    // doubling that reached the ceiling is measured like any other.
    if (limit_ >= ceiling_ && previousRate_ == 0) {
        phase_ = Phase::Settled;
        return;
    }
    phase_ = Phase::Measure;
    levelSince_ = now;
    ends_ = backlogEnds_ = 0;
    units_ = copySeconds_ = 0;
}

int InFlightRule::CopyEnded(const CopyEnd& end) {
    // Only copies run wholly at this level, by workers already started, tell its rate.
    if (phase_ == Phase::Settled || end.workersFirst || end.began < levelSince_) return limit_;
    if (ends_ == 0) windowOpen_ = end.began;
    ++ends_;
    if (end.backlog) ++backlogEnds_;
    units_ += 1.0 + static_cast<double>(end.bytes) / kBytesPerUnit;
    copySeconds_ += std::chrono::duration<double>(end.ended - end.began).count();
    if (ends_ < std::max(kMinEnds, limit_ / 2) || end.ended - windowOpen_ < kMinWindow) return limit_;
    if (backlogEnds_ * 4 < ends_ * 3) {
        // Copies often found nothing waiting: the walk set the pace. Measure again.
        BeginLevel(limit_, end.ended);
        return limit_;
    }
    // Little's law: with the limit in flight, work a second is the limit over the
    // time one unit of work takes.
    Decide(copySeconds_ > 0 ? limit_ * units_ / copySeconds_ : 0, end.ended);
    return limit_;
}

void InFlightRule::Decide(double rate, Clock::time_point now) {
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
    const int step = previousRate_ > 0 && rate >= previousRate_ * kNearlyTwice ? 4 : 2;
    previousRate_ = rate;
    previousLimit_ = limit_;
    BeginLevel(std::min(limit_ * step, ceiling_), now);
}

}  // namespace velunor
