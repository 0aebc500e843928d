#pragma once
// Which items a run logged as failed, in a form two runs can compare without keeping
// every path: a count and two order-free sums of the items' hashes. Two runs that
// failed on the same items compare equal; different items collide only by chance
// (2^-64 twice over).
#include <cstdint>
#include <string_view>

namespace velunor {

struct FailureSet {
    uint64_t count = 0;
    uint64_t sum = 0;
    uint64_t mixed = 0;

    void Add(int category, std::string_view path);
    bool Empty() const { return count == 0; }
    friend bool operator==(const FailureSet&, const FailureSet&) = default;
};

}  // namespace velunor
