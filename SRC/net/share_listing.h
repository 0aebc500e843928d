#pragma once
// Share listing: a worker asks a host for its shares, drops the system shares
// and leaves the names in the list of one side of the main window. A refusal
// leads to the host credential prompt and another try, until the host answers
// or the user cancels.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/error_codes.h"
#include "platform/messages.h"

namespace velunor {

class HostCredentialPrompt;

inline constexpr std::int32_t kSourceSide = 1;
inline constexpr std::int32_t kDestSide = 0;

// What a listing thread works on; its owner keeps it unchanged until the thread ends.
struct ShareListRequest {
    platform::MessageTarget* window = nullptr;  // receives WM_SHARE_LIST_DONE
    std::int32_t side = kSourceSide;            // 1 source, 0 destination
    std::string host;                           // the host text as entered
    HostCredentialPrompt* prompt = nullptr;     // asked after each refusal
    bool allowSmb1 = false;                     // source side only: the host may speak only SMB1
    // Credentials the user has already typed for this host (may be empty): tried once
    // after the first refusal, before anyone is prompted. The prompt then shows the user name.
    std::string userName;
    std::string password;
};

// sourceShareNames (side non-zero) and destShareNames (side 0). Each call holds
// the side's lock for its own duration.
void ClearShareNames(std::int32_t side);
std::size_t AddShareName(const std::string& name, std::int32_t side);  // index of the new entry
std::size_t GetShareNameCount(std::int32_t side);
std::string GetShareName(std::size_t index, std::int32_t side);  // empty past the end

// "IPC$", "FAX$" and "PRINT$", in any letter case.
bool IsSystemShare(const std::string& name);

// Thread routine. Posts WM_SHARE_LIST_DONE once (wParam 0, or the code of the
// host's last refusal; lParam the side). Exit code 0 after a listing, 1 when the
// user cancelled the host prompt or the host speaks only SMB1 and SMB1 was not
// allowed (no prompt then: no account makes the host speak SMB2).
std::int32_t ShareListingThread(const ShareListRequest& request);

// The message for a WM_SHARE_LIST_DONE wParam: 0 for none, 10101 when the host
// was not found or not reachable (53, 2103), 10110 when it speaks only SMB1,
// 10102 for any other refusal.
int ShareListErrorStringId(platform::ErrorCode code);

}  // namespace velunor
