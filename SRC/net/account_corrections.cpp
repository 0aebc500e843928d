#include "net/account_corrections.h"

#include <algorithm>

namespace velunor {

namespace {

// Host names compare without regard to case; an address text is unchanged by it.
std::string HostKey(const std::string& host) {
    std::string key = host;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

}  // namespace

void AccountCorrections::Remember(const CShare& corrected) {
    std::lock_guard lock(mutex_);
    byHost_[HostKey(corrected.host)] = {corrected.userName, corrected.password};
}

std::optional<AccountCorrections::Account> AccountCorrections::For(const CShare& share) const {
    std::lock_guard lock(mutex_);
    const auto found = byHost_.find(HostKey(share.host));
    if (found == byHost_.end()) return std::nullopt;
    if (found->second.userName == share.userName && found->second.password == share.password) return std::nullopt;
    return found->second;
}

}  // namespace velunor
