#pragma once
// DACL entries in one order, for comparing what a server holds with what was
// written (servers and libsmbclient sort entries their own way).
#include <algorithm>
#include <tuple>
#include <vector>

#include "platform/security.h"

namespace velunor::test {

inline std::vector<platform::Ace> Sorted(std::vector<platform::Ace> aces) {
    std::sort(aces.begin(), aces.end(), [](const platform::Ace& a, const platform::Ace& b) {
        return std::tie(a.sid, a.type, a.flags, a.mask) < std::tie(b.sid, b.type, b.flags, b.mask);
    });
    return aces;
}

}  // namespace velunor::test
