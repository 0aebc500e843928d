#pragma once
// How many copies a pass keeps in flight. It starts at a few and doubles while a
// doubling makes the copies finish markedly faster: over a link whose round trips keep
// each copy waiting, more copies overlap more of the waiting; where the cores or the
// disk set the pace (loopback, a LAN) more copies only cost worker processes and
// sessions, and the rule goes back to the level before. It is told of each copy's end
// with the time, so its tests drive it on a simulated clock.
#include <chrono>
#include <cstdint>

namespace velunor {

class InFlightRule {
public:
    using Clock = std::chrono::steady_clock;

    // Never more than `ceiling` (at least 1), starting from `start` (at most the ceiling).
    InFlightRule(int start, int ceiling);

    int Limit() const { return limit_; }
    // No doubling is tried any more.
    bool Settled() const { return phase_ == Phase::Settled; }

    // A copy ended at `now` after moving `bytes`; `backlog`: other work waited for a
    // free copy when it ended (without it the walk, not the copies, sets the pace, and
    // the time says nothing about more copies). Returns the limit from now on.
    int CopyEnded(Clock::time_point now, uint64_t bytes, bool backlog);

private:
    enum class Phase { WarmUp, Measure, Settled };

    void BeginLevel(int limit);
    void Decide(double rate);

    int limit_;
    int ceiling_;
    Phase phase_ = Phase::WarmUp;
    double previousRate_ = 0;  // work a second at the level before; 0: none measured
    int previousLimit_ = 1;
    int warmUpLeft_ = 0;
    Clock::time_point windowStart_{};
    int ends_ = 0;
    int backlogEnds_ = 0;
    double units_ = 0;
};

}  // namespace velunor
