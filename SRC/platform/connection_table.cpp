#include "platform/connection_table.h"

#include <cwctype>

#include "platform/path_map.h"

namespace velunor::platform {

namespace {
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}
}  // namespace

ConnectionTable& ConnectionTable::Instance() {
    static ConnectionTable table;
    return table;
}

std::string ConnectionTable::Key(const std::string& remoteName) { return Lower(remoteName); }

void ConnectionTable::Put(const std::string& remoteName, const Credentials& credentials) {
    std::lock_guard lock(mutex_);
    entries_[Key(remoteName)] = credentials;
}

bool ConnectionTable::Remove(const std::string& remoteName) {
    std::lock_guard lock(mutex_);
    return entries_.erase(Key(remoteName)) > 0;
}

std::vector<std::pair<std::string, Credentials>> ConnectionTable::Entries() const {
    std::lock_guard lock(mutex_);
    return {entries_.begin(), entries_.end()};
}

void ConnectionTable::ReplaceAll(const std::vector<std::pair<std::string, Credentials>>& entries) {
    std::lock_guard lock(mutex_);
    entries_.clear();
    for (const auto& [remoteName, credentials] : entries) entries_[Key(remoteName)] = credentials;
}

bool ConnectionTable::Contains(const std::string& remoteName) const {
    std::lock_guard lock(mutex_);
    return entries_.count(Key(remoteName)) > 0;
}

bool ConnectionTable::Find(const std::string& host, const std::string& share, Credentials& out) const {
    std::lock_guard lock(mutex_);
    const std::string h = Lower(host);
    for (const std::string& s : {Lower(share), std::string("ipc$")}) {
        for (const auto& [key, creds] : entries_) {
            // key is "\\host\share"
            if (key.size() < 3 || key.compare(0, 2, "\\\\") != 0) continue;
            auto sep = key.find('\\', 2);
            if (sep == std::string::npos) continue;
            std::string keyHost = key.substr(2, sep - 2);
            std::string keyShare = key.substr(sep + 1);
            if (keyShare != s) continue;
            if (keyHost == h || Lower(UrlHost(keyHost)) == h) {
                out = creds;
                return true;
            }
        }
    }
    return false;
}

bool ConnectionTable::FindForHost(const std::string& host, Credentials& out) const {
    if (Find(host, "IPC$", out)) return true;
    std::lock_guard lock(mutex_);
    const std::string prefix = "\\\\" + Lower(host) + "\\";
    for (const auto& [key, creds] : entries_) {
        if (key.compare(0, prefix.size(), prefix) == 0) {
            out = creds;
            return true;
        }
    }
    return false;
}

}  // namespace velunor::platform
