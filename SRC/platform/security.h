#pragma once
// Security descriptors as owner, group and DACL (never the SACL), and the account
// lookup on a target system.
#include <cstdint>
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

// Read: what the object holds. Write: an empty owner or group is left as the
// object has it, and so is the DACL when `daclPresent` is false.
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
    // Writes what `sd` holds of owner, group and DACL; the SACL is left alone. Any
    // refusal is a non-zero code (the write is then not known to have happened in part).
    virtual ErrorCode Write(const std::string& path, const SecurityDescriptor& sd) = 0;
};

// Whether a target system can name accounts, asked of the target itself.
class AccountLookup {
public:
    virtual ~AccountLookup() = default;
    // Sets named[i] to whether `targetSystem` ("", "localhost" or a host) resolves
    // sids[i] to an account: its own users, groups and aliases, well-known and
    // built-in accounts, and the accounts of a domain it is a member of. A local
    // Linux destination names no Windows account. Fails as a whole (named is then
    // unspecified) when the target cannot be asked.
    virtual ErrorCode LookupSids(const std::string& targetSystem, const std::vector<std::string>& sids,
                                 std::vector<bool>& named) = 0;
};

// "system.nt_sec_desc.*" text <-> model (masks read in hex, written in decimal).
bool ParseNtSecDesc(const std::string& text, SecurityDescriptor& out);
std::string FormatNtSecDesc(const SecurityDescriptor& sd);

// The real services: SMB through libsmbclient; local files keep the descriptor
// text in the user extended attribute "user.velunor.ntsd".
SecurityService& RealSecurityService();
AccountLookup& RealAccountLookup();

}  // namespace velunor::platform
