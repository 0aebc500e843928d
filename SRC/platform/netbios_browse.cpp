/*
 * Lists workgroups or hosts by reading a libsmbclient directory and keeping the entries of one
 * type. Both public calls go through ListEntries, which checks for a usable interface, takes the
 * SMB lease, and only then creates its own anonymous context.
 */
#include "platform/netbios_browse.h"

#include <ifaddrs.h>
#include <libsmbclient.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/anonymous_smb_context.h"
#include "platform/smb_session.h"

namespace velunor::platform {
namespace {

constexpr int kBrowseTimeoutMs = 5000;

// NetBIOS browsing broadcasts on the IPv4 interfaces that can. Without one there is
// nobody to ask, and libsmbclient ends the whole process when it finds no interface.
bool HasBroadcastInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* it = list; it != nullptr && !found; it = it->ifa_next) {
        const unsigned flags = it->ifa_flags;
        found = it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET && (flags & IFF_UP) &&
                (flags & IFF_BROADCAST) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return found;
}

bool ListEntries(const std::string& url, unsigned int wantedType, std::vector<std::string>& names) {
    // Cleared first, so a false return leaves no names from an earlier call.
    names.clear();
    if (!HasBroadcastInterface()) return false;
    // Declared before `browse`, so it is destroyed after it: the context is gone before the lease
    // ends. Swapping the two would break that.
    SmbSession::Lease lease = SmbSession::Instance().Acquire();
    // Set before the context is created, so the early returns below also end a lease marked this
    // way.
    lease.settingsDisturbed = true;
    // Browse lists are served over SMB1 only, and to anonymous clients.
    AnonymousSmbContext browse("NT1", "NT1", kBrowseTimeoutMs);
    SMBCCTX* ctx = browse.get();
    if (!ctx) return false;
    SMBCFILE* dir = smbc_getFunctionOpendir(ctx)(ctx, url.c_str());
    if (!dir) return false;
    while (const smbc_dirent* entry = smbc_getFunctionReaddir(ctx)(ctx, dir)) {
        if (entry->smbc_type == wantedType && entry->name[0] != '\0') names.emplace_back(entry->name);
    }
    smbc_getFunctionClosedir(ctx)(ctx, dir);
    return true;
}

}  // namespace

std::string NetbiosWorkgroupUrl(const std::string& workgroup) {
    std::string url = "smb://";
    // Unsigned, so bytes from 0x80 up print as two hex digits instead of a sign-extended value.
    for (unsigned char c : workgroup) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            url += static_cast<char>(c);
        } else {
            // Room for "%", two digits and the terminator: a space becomes "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            url += escaped;
        }
    }
    return url + "/";
}

bool BrowseNetbiosWorkgroups(std::vector<std::string>& names) {
    return ListEntries("smb://", SMBC_WORKGROUP, names);
}

bool BrowseNetbiosHosts(const std::string& workgroup, std::vector<std::string>& names) {
    return ListEntries(NetbiosWorkgroupUrl(workgroup), SMBC_SERVER, names);
}

}  // namespace velunor::platform
