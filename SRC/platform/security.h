#pragma once
// Security descriptors as owner, group and DACL (never the SACL), and the account
// lookup on a target system.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace velunor::platform {

struct Ace {
    uint8_t type = 0;   // 0 allowed, 1 denied, 5-7 object variants
    uint8_t flags = 0;  // 0x10 inherited, 0x01-0x0F inheritance
    uint32_t mask = 0;
    std::string sid;    // "S-1-5-21-..."
    bool operator==(const Ace&) const = default;
};

struct SecurityDescriptor {
    std::string owner;  // SID text, empty when absent
    std::string group;
    bool daclPresent = false;
    std::vector<Ace> dacl;
    bool operator==(const SecurityDescriptor&) const = default;
};

class SecurityService {
public:
    virtual ~SecurityService() = default;
    // Reads owner, group and DACL of the file or folder at `path` (engine form).
    virtual ErrorCode Read(const std::string& path, SecurityDescriptor& out) = 0;
    // Writes owner, group and DACL; the SACL is left alone. Any refusal is a
    // non-zero code (the write is then not known to have happened in part).
    virtual ErrorCode Write(const std::string& path, const SecurityDescriptor& sd) = 0;
};

// The accounts a target system can name, asked once per target per run.
class AccountLookup {
public:
    virtual ~AccountLookup() = default;
    // SIDs of the users and groups that `targetSystem` ("", "localhost" or a host)
    // knows. A local Linux destination knows no Windows accounts: an empty set.
    virtual ErrorCode ListAccountSids(const std::string& targetSystem, std::set<std::string>& out) = 0;
};

// "system.nt_sec_desc.*" text <-> model (masks read in hex, written in decimal).
bool ParseNtSecDesc(const std::string& text, SecurityDescriptor& out);
std::string FormatNtSecDesc(const SecurityDescriptor& sd);

// The real services: SMB through libsmbclient; local files keep the descriptor
// text in the user extended attribute "user.velunor.ntsd".
SecurityService& RealSecurityService();
AccountLookup& RealAccountLookup();

}  // namespace velunor::platform
