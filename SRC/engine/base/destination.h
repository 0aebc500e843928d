#pragma once
// Where a pass writes: a folder on this machine, or a share reached with an account.
#include <string>

#include "net/share.h"

namespace velunor {

struct Destination {
    enum class Kind { LocalFolder, Share };
    Kind kind = Kind::LocalFolder;
    std::string folder;  // Kind::LocalFolder: the folder as the job names it
    CShare share;        // Kind::Share: host, share name and the account the run connects with

    static Destination LocalFolder(std::string folder);
    static Destination OnShare(CShare share);

    bool IsShare() const { return kind == Kind::Share; }
    // "\\host\share" from the host as the job names it, or the local folder: where the
    // walk writes and what the logs name.
    std::string Root() const;
    // The share's host, which names the destination's accounts; empty for a local folder.
    std::string Host() const;
};

}  // namespace velunor
