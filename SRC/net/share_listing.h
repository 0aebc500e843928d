#pragma once
// Share listing: a worker asks a host for its shares, drops the system shares
// and hands the names, with the side and the outcome, to the window it reports
// to. A refusal leads to the host credential prompt and another try, until the
// host answers or the user cancels.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/messages.h"
#include "platform/posted_values.h"

namespace velunor {

class HostCredentialPrompt;

// Which of the main window's two hosts a listing is for; WM_SHARE_LIST_DONE carries
// its value as lParam.
enum class ListingSide : std::int32_t { Destination = 0, Source = 1 };
inline constexpr ListingSide kSourceSide = ListingSide::Source;
inline constexpr ListingSide kDestSide = ListingSide::Destination;

// What one listing found: the names (system shares dropped, in the host's order) when
// `refusal` is 0, none otherwise.
struct ShareListResult {
    ListingSide side = kSourceSide;
    platform::ErrorCode refusal = platform::kSuccess;
    std::vector<std::string> names;
    // The account typed at the host prompt that the shares were listed with; empty when
    // no prompt was answered, or the listing failed.
    std::string promptedUser;
    std::string promptedPassword;
};

// Where listings leave their results: one for each WM_SHARE_LIST_DONE posted with it.
using ShareListResults = platform::PostedValues<ShareListResult>;

// What a listing thread works on; its owner keeps it unchanged until the thread ends.
struct ShareListRequest {
    platform::MessageTarget* window = nullptr;  // receives WM_SHARE_LIST_DONE
    ShareListResults* results = nullptr;        // gets the result with the message; may be null
    ListingSide side = kSourceSide;
    std::string host;                           // the host text as entered
    HostCredentialPrompt* prompt = nullptr;     // asked after each refusal
    bool allowSmb1 = false;                     // source side only: the host may speak only SMB1
    // Credentials the user has already typed for this host (may be empty): tried once
    // after the first refusal, before anyone is prompted. The prompt then shows the user name.
    std::string userName;
    std::string password;
};

// "IPC$", "FAX$" and "PRINT$", in any letter case.
bool IsSystemShare(const std::string& name);

// Thread routine. Posts WM_SHARE_LIST_DONE once (wParam 0, or the code of the
// host's last refusal; lParam the side), through request.results when given, with
// the listing's ShareListResult for the receiver to take. Exit code 0 after a
// listing, 1 when the user cancelled the host prompt or the host speaks only SMB1
// and SMB1 was not allowed (no prompt then: no account makes the host speak SMB2).
std::int32_t ShareListingThread(const ShareListRequest& request);

// The message for a WM_SHARE_LIST_DONE wParam: 0 for none, 10101 when the host
// was not found or not reachable (53, 2103), 10110 when it speaks only SMB1,
// 10102 for any other refusal.
int ShareListErrorStringId(platform::ErrorCode code);

}  // namespace velunor
