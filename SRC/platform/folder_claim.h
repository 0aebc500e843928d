#pragma once
// A run's claim on its destination folder: a small file in the folder, held open so that
// a second run into the same folder is turned away. At a share the file is opened so that
// no other open may write it, and the server lets go when the connection ends; in a local
// folder an open-file lock on it does the same, let go by the kernel. A run that dies
// therefore never leaves a claim behind: only the file, which the next run takes over.
#include <memory>
#include <string>

namespace velunor::platform {

// Named like a side file, so that the copy's walk leaves it alone.
inline constexpr char kClaimFileName[] = ".velunor-run.claim";

enum class ClaimState {
    Taken,    // the claim is this run's (or, for a look, nobody holds one)
    Held,     // another run holds it; `holderText` says what that run wrote, if readable
    Failed,   // the claim file could not be opened for another reason
};

class FolderClaim {
public:
    virtual ~FolderClaim() = default;  // lets go and removes the claim file
};

// Claims `folder` (an engine path: "\\host\share\dir" or a local folder), writing
// `ownText` into the claim file.
ClaimState ClaimFolder(const std::string& folder, const std::string& ownText, std::unique_ptr<FolderClaim>& out,
                       std::string& holderText);

// Only looks whether another run holds `folder`; writes nothing there.
ClaimState LookAtClaim(const std::string& folder, std::string& holderText);

}  // namespace velunor::platform
