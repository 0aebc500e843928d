#include "net/smb1_source.h"

#include "net/host_names.h"
#include "net/host_text.h"

namespace velunor {

// The remote-name form of the host is the one every connection of a share is made with.
Smb1SourceHost::Smb1SourceHost(const std::string& host, bool allowed) {
    if (allowed && !host.empty()) permission_.emplace(UncHostName(host));
}

}  // namespace velunor
