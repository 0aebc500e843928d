/*
 * Builds a pass's destination as a local folder or a share, and derives from its kind the root
 * path to write under and the host, which is empty for a folder.
 */
#include "engine/base/destination.h"

namespace velunor {

Destination Destination::LocalFolder(std::string folder) {
    Destination destination;
    destination.folder = std::move(folder);
    return destination;
}

Destination Destination::OnShare(CShare share) {
    Destination destination;
    destination.kind = Kind::Share;
    destination.share = std::move(share);
    destination.share.BuildRemoteName();
    return destination;
}

std::string Destination::Root() const {
    return IsShare() ? UncRoot(share.host, share.shareName) : folder;
}

std::string Destination::Host() const { return IsShare() ? share.host : std::string(); }

}  // namespace velunor
