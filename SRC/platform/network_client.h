#pragma once
// Connecting, cancelling and listing shares (the WNet/NetShareEnum stand-in).
#include <string>
#include <vector>

#include "platform/error_codes.h"

namespace velunor::platform {

enum class ShareType { Disk = 0, Printer = 1, Ipc = 3, Other = 4 };

struct ShareEntry {
    std::string name;
    ShareType type = ShareType::Disk;
};

class NetworkClient {
public:
    virtual ~NetworkClient() = default;
    // Connects "\\host\share" under the given credentials (empty texts allowed),
    // replacing an earlier entry for the same name; no drive letter, nothing stored.
    // 0 when the server accepted the credentials for that share.
    virtual ErrorCode AddConnection(const std::string& remoteName, const std::string& userName,
                                    const std::string& password) = 0;
    // Cancels by remote name even with files open: 0, or 2250 when there was none.
    virtual ErrorCode CancelConnection(const std::string& remoteName) = 0;
    // Takes the entry out of the table as CancelConnection does, but leaves the
    // session cached for the next connection to the share under the same account.
    virtual ErrorCode ReleaseConnection(const std::string& remoteName) { return CancelConnection(remoteName); }
    // Names of all shares of `host` (hidden ones included) under the credentials of
    // the connections held for that host. Refusals: 53 or 2103 when the host is not
    // found or not reachable, another code (5, ...) for any other refusal.
    virtual ErrorCode ListShares(const std::string& host, std::vector<ShareEntry>& out) = 0;
    // Drops every cached session without open files, so the next call connects
    // afresh (after a failure that may have left a dead one behind).
    virtual void ForgetIdleSessions() {}
    // Readies the server's side of writing security descriptors to the connected share
    // "\\host\share" before the file workers write any, and keeps it ready while the
    // share stays connected (see the implementation for why).
    virtual void PrepareAttributeWrites(const std::string& remoteName) { (void)remoteName; }
};

// The libsmbclient implementation shared by the whole process.
NetworkClient& SmbNetworkClient();

}  // namespace velunor::platform
