#pragma once
// The settings of one copy job that its walk, its copies and their workers read:
// built once per job (CopyJob::Options) and handed on by reference.
#include <string>

namespace velunor {

struct CopyOptions {
    // Every file is copied, changed or not.
    bool forceFullCopy = false;
    // Security descriptors are carried across with the data.
    bool copyAcl = false;
    // The system that names the destination's accounts: the destination's host,
    // empty for a local destination.
    std::string targetSystem{};
    // "\\host\share" or a local folder: where the walk writes.
    std::string destRoot{};
    // A preview: the walk lists and decides as a pass does and logs what it would
    // do, but writes nothing at the destination. No copy is started, so this
    // never reaches a file worker.
    bool preview = false;
    // The walk removes, in folders listed whole on both sides, what the source no
    // longer has. Walk-level only: never reaches a file worker.
    bool mirror = false;
    // The walk gives each destination folder its source folder's times once the
    // folder's contents are done. Walk-level only.
    bool folderTimes = false;
};

}  // namespace velunor
