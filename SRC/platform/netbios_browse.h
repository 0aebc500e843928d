#pragma once
// NetBIOS browsing through libsmbclient: the workgroups that the master browsers
// of the local network know (smb://), and the hosts of one workgroup (smb://GROUP/).
//
// Browse lists are served only over the NT1 dialect, which the process's main
// context does not allow. libsmbclient keeps the dialect range process-wide, so
// each browse runs under the one SMB lock (SmbSession::Acquire) with a context of
// its own: it narrows the range to NT1, browses, then puts the default range back
// before the lock is released. No other SMB call can see the narrowed range.
#include <string>
#include <vector>

namespace velunor::platform {

// The names of the workgroups and domains, in the order the browser lists them;
// false (and nothing) when no master browser answered.
bool BrowseNetbiosWorkgroups(std::vector<std::string>& names);

// The names of the hosts of `workgroup`, in the order its master browser lists them.
bool BrowseNetbiosHosts(const std::string& workgroup, std::vector<std::string>& names);

// "smb://" followed by `workgroup` with every byte outside letters, digits and
// "-._~" percent-encoded, and a final "/".
std::string NetbiosWorkgroupUrl(const std::string& workgroup);

}  // namespace velunor::platform
