#pragma once
// How many copies a pass keeps in flight. It starts at a few and doubles while a
// doubling makes the copies finish markedly faster (and quadruples after one that
// nearly doubled the rate): over a link whose round trips keep each copy waiting, more
// copies overlap more of the waiting; where the cores or the disk set the pace
// (loopback, a LAN) more copies only cost worker processes and sessions, and the rule
// goes back to the level before. The rate at a level is the level over the time a copy
// takes there (Little's law), so copies that begin and end together in bursts, as over
// a slow link, measure as well as a steady stream. It is told of each copy's start and
// end, so its tests drive it on a simulated clock.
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

    struct CopyEnd {
        Clock::time_point began;
        Clock::time_point ended;
        uint64_t bytes = 0;
        // Other work waited for a free worker when it ended (without it the walk, not
        // the copies, sets the pace, and the time says nothing about more copies).
        bool backlog = false;
        // The first of its worker: its time includes the worker's start and sessions.
        bool workersFirst = false;
    };
    // Returns the limit from now on.
    int CopyEnded(const CopyEnd& end);

private:
    enum class Phase { Measure, Settled };

    void BeginLevel(int limit, Clock::time_point now);
    void Decide(double rate, Clock::time_point now);

    int limit_;
    int ceiling_;
    Phase phase_ = Phase::Measure;
    double previousRate_ = 0;  // work a second at the level before; 0: none measured
    int previousLimit_ = 1;
    Clock::time_point levelSince_ = Clock::time_point::min();
    Clock::time_point windowOpen_{};
    int ends_ = 0;
    int backlogEnds_ = 0;
    double units_ = 0;
    double copySeconds_ = 0;
};

}  // namespace velunor
