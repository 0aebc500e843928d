#include "log/failure_set.h"

namespace velunor {

namespace {

uint64_t Fnv1a(int category, std::string_view path) {
    uint64_t hash = 14695981039346656037ull;
    auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ull;
    };
    mix(static_cast<unsigned char>(category));
    for (char c : path) mix(static_cast<unsigned char>(c));
    return hash;
}

// A second, independent spread of the same hash, so that a sum that happens to match
// is not enough.
uint64_t SplitMix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

}  // namespace

void FailureSet::Add(int category, std::string_view path) {
    const uint64_t hash = Fnv1a(category, path);
    ++count;
    sum += hash;
    mixed += SplitMix(hash);
}

}  // namespace velunor
