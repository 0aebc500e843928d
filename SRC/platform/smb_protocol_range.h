#pragma once
// Which SMB dialects libsmbclient may negotiate. In libsmbclient 4.17 the range is
// process-wide and read when a session is set up, so it is chosen per host just
// before each session set-up (the authentication callback runs then) and put back
// to SMB2 and newer whenever the SMB lock is let go. SMB1 (NT1) exposes the
// session to downgrade and tampering, so it is allowed only for hosts that the
// user named for it, while a permission for them is held.
#include <libsmbclient.h>

#include <string>
#include <vector>

namespace velunor::platform {

// Lets sessions to `host` be set up with NT1 as the lowest dialect (SMB2 and newer
// are still preferred when the host offers them) for the life of the object.
// Permissions for the same host are counted. `host` is the host text of a remote
// name or a URL; both forms are accepted.
class Smb1Permission {
public:
    explicit Smb1Permission(std::string host);
    ~Smb1Permission();
    Smb1Permission(const Smb1Permission&) = delete;
    Smb1Permission& operator=(const Smb1Permission&) = delete;

private:
    std::string key_;
};

// True while a permission for `host` (host text or URL host) is held.
bool IsSmb1Permitted(const std::string& host);
// The hosts that may speak SMB1 now, one text each: what a file worker process is given.
std::vector<std::string> Smb1PermittedHosts();

// The following run with the SMB lock held.
// Sets the range for a session about to be set up with `server` (the URL host).
void SelectProtocolRangeFor(SMBCCTX* ctx, const std::string& server);
// SMB2 and newer only; cheap when that range is already in place.
void RestoreSecureProtocolRange(SMBCCTX* ctx);
// Sets an exact range (e.g. "NT1", "NT1") for a throwaway context; the next
// RestoreSecureProtocolRange undoes it.
bool SetProtocolRange(SMBCCTX* ctx, const char* minProtocol, const char* maxProtocol);

}  // namespace velunor::platform
