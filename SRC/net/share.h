#pragma once
// CShare: the record that names one network share everywhere in the system.
#include <cstdint>
#include <string>

#include "platform/error_codes.h"

namespace velunor {

// "\\host\share" from its two parts, each as it is.
std::string UncRoot(const std::string& host, const std::string& shareName);

// A plain copyable value. `remoteName` is derived from `host` and `shareName`
// only when BuildRemoteName (or SetShareName) runs; copies keep it as stored.
class CShare {
public:
    std::string host;        // as entered or picked: name, IPv4 or IPv6 text
    std::string shareName;
    std::string userName;    // may be empty; passed on as an empty text
    std::string password;    // memory only; never logged or written to a file
    std::int32_t skip = 0;   // non-zero: leave this share out of the job
    std::string remoteName;  // \\host\share, empty while host is empty

    // Sets remoteName from host and shareName; an IPv6 literal host is written
    // in its ".ipv6-literal.net" form.
    void BuildRemoteName();

    // shareName := name, then BuildRemoteName().
    void SetShareName(const std::string& name);

    std::string GetRemoteName() const;

    // remoteName in the \\?\UNC\host\share form; empty while remoteName is empty.
    std::string GetExtendedRemoteName() const;

    // Connection operations on the user's connection table, defined in
    // share_connection.cpp. None of them prompts; each reports only its result.
    bool Connect(bool probe);
    // Connect, telling why it failed: kSuccess, the connection's refusal code, or
    // the probe's listing error. kSmb1Only is given at once, without a retry.
    platform::ErrorCode TryConnect(bool probe);
    bool Disconnect();
    // Disconnect that keeps the session for the next Connect of the same account.
    bool Release();
    bool DisconnectHost();
};

}  // namespace velunor
