#include "net/share_listing.h"

#include "net/host_text.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "net/host_credential_prompt.h"
#include "net/host_names.h"
#include "net/share.h"
#include "net/smb1_source.h"
#include "platform/path_map.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {
namespace {

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// What connecting the host's IPC$ share under an account said of the account: a
// refused login (the client reports it as access denied, the same as a refused
// share, but IPC$ is open to every account the host knows) reads as a logon
// failure; an unreachable host and SMB1-only stay as they are; the rest, success.
platform::ErrorCode AccountRefusal(platform::ErrorCode connected) {
    switch (connected) {
        case platform::kAccessDenied:
        case platform::kInvalidPassword:
        case platform::kLogonFailure:
        case platform::kSessionCredentialConflict:
            return platform::kLogonFailure;
        case platform::kBadNetPath:
        case platform::kConnectionRefused:
        case platform::kServerNotFound:
        case platform::kSmb1Only:
            return connected;
        default:
            return platform::kSuccess;
    }
}

// The listing's one message, with its result for a caller that collects them.
void Report(const ShareListRequest& request, platform::ErrorCode refusal, std::vector<std::string> names = {},
            const CShare* prompted = nullptr) {
    if (request.results == nullptr) {
        request.window->post(platform::WM_SHARE_LIST_DONE, refusal, static_cast<intptr_t>(request.side));
        return;
    }
    ShareListResult result{request.side, refusal, std::move(names), {}, {}};
    if (prompted) {
        result.promptedUser = prompted->userName;
        result.promptedPassword = prompted->password;
    }
    request.results->Post(*request.window, platform::WM_SHARE_LIST_DONE, refusal, static_cast<intptr_t>(request.side),
                          std::move(result));
}

}  // namespace

bool IsSystemShare(const std::string& name) {
    for (const char* system : {"IPC$", "FAX$", "PRINT$"}) {
        if (EqualsIgnoringCase(name, system)) return true;
    }
    return false;
}

std::int32_t ShareListingThread(const ShareListRequest& request) {
    const std::string host = request.host;
    const ListingSide side = request.side;
    const Smb1SourceHost smb1(host, request.allowSmb1 && side == kSourceSide);
    // The host's inter-process share: the record under which credentials typed
    // for the host are connected.
    CShare ipc;
    ipc.host = host;
    ipc.shareName = "IPC$";
    ipc.BuildRemoteName();
    // No prompt can make such a text reachable.
    if (!IsListableHost(host)) {
        Report(request, platform::kServerNotFound);
        return 1;
    }
    const std::string listingHost = ListingHostName(host);
    // The resolver may not know the zone of a literal; its share path needs no resolver.
    if (listingHost != host) ipc.remoteName = UncRoot(listingHost, ipc.shareName);
    // An account the user gave is the one to list with: tried first, and its
    // refusal is never covered by a listing for anonymous clients.
    platform::ErrorCode refusal = platform::kSuccess;
    bool prompted = false;
    if (!request.userName.empty()) {
        ipc.userName = request.userName;
        ipc.password = request.password;
        refusal = AccountRefusal(ipc.TryConnect(false));
        if (refusal != platform::kSuccess && refusal != platform::kLogonFailure) {
            Report(request, refusal);
            return 1;
        }
    }
    for (;;) {
        if (refusal == platform::kSuccess) {
            std::vector<platform::ShareEntry> shares;
            const platform::ErrorCode result = platform::Network().ListShares(listingHost, shares);
            if (result == platform::kSuccess) {
                std::vector<std::string> names;
                for (const platform::ShareEntry& share : shares) {
                    if (!IsSystemShare(share.name)) names.push_back(share.name);
                }
                Report(request, platform::kSuccess, std::move(names), prompted ? &ipc : nullptr);
                return 0;
            }
            if (result == platform::kSmb1Only) {
                Report(request, result);
                return 1;
            }
            refusal = result;
            ipc.Disconnect();
        }
        CShare answer = ipc;
        answer.userName = request.userName;
        answer.password.clear();
        if (request.prompt == nullptr || !request.prompt->AskHostCredentials(answer)) {
            Report(request, refusal);
            return 1;
        }
        ipc.userName = answer.userName;
        ipc.password = answer.password;
        prompted = true;
        // A refused answer is asked again, never listed for anonymous clients.
        refusal = AccountRefusal(ipc.TryConnect(false));
        if (refusal != platform::kLogonFailure) refusal = platform::kSuccess;
    }
}

int ShareListErrorStringId(platform::ErrorCode code) {
    if (code == platform::kSuccess) return 0;
    if (code == platform::kBadNetPath || code == platform::kConnectionRefused || code == platform::kServerNotFound)
        return IDS_ERR_HOST_UNREACHABLE;
    if (code == platform::kSmb1Only) return IDS_ERR_SMB1_ONLY;
    if (code == platform::kLogonFailure || code == platform::kInvalidPassword) return IDS_ERR_ACCOUNT_REFUSED;
    return IDS_ERR_SHARE_LIST;
}

}  // namespace velunor
