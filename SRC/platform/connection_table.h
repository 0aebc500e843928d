#pragma once
// The process-wide table of network connections (the WNet per-user table stand-in),
// keyed by remote name "\\host\share" without regard to letter case. libsmbclient's
// authentication callback reads it; credentials never leave it for a URL or a log.
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velunor::platform {

struct Credentials {
    std::string userName;  // "user" or "DOMAIN\user"
    std::string password;
};

class ConnectionTable {
public:
    static ConnectionTable& Instance();

    void Put(const std::string& remoteName, const Credentials& credentials);
    // False when there was no entry.
    bool Remove(const std::string& remoteName);
    bool Contains(const std::string& remoteName) const;
    // Credentials for a share of `host`: its own entry, else the host's IPC$ entry.
    // `host` is compared both as written and in its URL form.
    bool Find(const std::string& host, const std::string& share, Credentials& out) const;

    // Credentials of any entry for `host`, its IPC$ entry first.
    bool FindForHost(const std::string& host, Credentials& out) const;

    // Every entry, keyed by its remote name: what a file worker process is given.
    std::vector<std::pair<std::string, Credentials>> Entries() const;
    // Makes the table hold exactly `entries` (in a file worker process).
    void ReplaceAll(const std::vector<std::pair<std::string, Credentials>>& entries);

private:
    static std::string Key(const std::string& remoteName);
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Credentials> entries_;
};

}  // namespace velunor::platform
