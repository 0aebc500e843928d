#pragma once
// libsmbclient's setxattr looks first for its "attribute server": a second
// connection to the server's IPC$ with an LSA pipe, opened on first use and kept,
// whose only use is naming accounts in security descriptors. A write of
// "system.dos_attr.*" (times and attributes) goes over the share's own connection
// and uses nothing of it, yet paid for it: a session, a server process and an LSA
// helper per worker and host. While a DosAttributeWrite lives, the context's
// server cache answers the look for the attribute server with the share's own
// connection, so none is opened; every other call (descriptors among them) finds
// the cache as libsmbclient keeps it.
#include <libsmbclient.h>

namespace velunor::platform {

// Puts the cache hooks on a context, once, before it is used.
void HookAttributeServerLookup(SMBCCTX* ctx);

// For one "system.dos_attr.*" write on `ctx`, with its lease held.
class DosAttributeWrite {
public:
    explicit DosAttributeWrite(SMBCCTX* ctx);
    ~DosAttributeWrite();
    DosAttributeWrite(const DosAttributeWrite&) = delete;
    DosAttributeWrite& operator=(const DosAttributeWrite&) = delete;
};

}  // namespace velunor::platform
