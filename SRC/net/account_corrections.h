#pragma once
// Accounts the user corrected at a share's prompt, one per host: a share of the
// same host that refuses its own account is tried with the correction before the
// user is asked again, so one wrong password means one prompt, not one per share.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "net/share.h"

namespace velunor {

class AccountCorrections {
public:
    struct Account {
        std::string userName;
        std::string password;
    };

    // The account `corrected` now holds is the one to try on its host.
    void Remember(const CShare& corrected);
    // The host's correction, when there is one other than the account `share` holds.
    std::optional<Account> For(const CShare& share) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Account> byHost_;  // host text in lower case
};

}  // namespace velunor
