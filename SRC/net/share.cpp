#include "net/share.h"

#include "net/host_names.h"
#include "net/host_text.h"

namespace velunor {

std::string UncRoot(const std::string& host, const std::string& shareName) {
    return "\\\\" + host + "\\" + shareName;
}

void CShare::BuildRemoteName() {
    if (host.empty()) {
        remoteName.clear();
        return;
    }
    // The share name is taken as it is: an empty one leaves "\\host\".
    remoteName = UncRoot(UncHostName(host), shareName);
}

void CShare::SetShareName(const std::string& name) {
    shareName = name;
    BuildRemoteName();
}

std::string CShare::GetRemoteName() const {
    return remoteName;
}

// Replaces each double backslash, scanning on after the one just handled: \\nas\data becomes
// \\?\UNC\nas\data. Text without a pair comes back unchanged.
std::string CShare::GetExtendedRemoteName() const {
    static const std::string pair = "\\\\";
    static const std::string extended = "\\\\?\\UNC\\";
    std::string result;
    std::string::size_type from = 0;
    for (auto at = remoteName.find(pair); at != std::string::npos;
         at = remoteName.find(pair, from)) {
        result.append(remoteName, from, at - from);
        result += extended;
        from = at + pair.size();
    }
    result.append(remoteName, from, std::string::npos);
    return result;
}

}  // namespace velunor
