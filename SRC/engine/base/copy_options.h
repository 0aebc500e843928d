#pragma once
// The settings of one copy job that its walk, its copies and their workers read:
// built once per job (CopyJob::Options) and handed on by reference.
#include <string>
#include <string_view>

#include "engine/base/name_patterns.h"

namespace velunor {

struct RunContext;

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
    // The names the job leaves out (null: none), owned by the run. Walk-level only:
    // an excluded entry is not taken, counted, entered nor removed.
    const NamePatterns* excludes = nullptr;
    // Where the copies run and what watches them (null: as for users, see
    // run_context.h). Owner-side only: never reaches a file worker.
    const RunContext* context = nullptr;

    // Whether the entry `name` of the folder `folderBelowShare` (the walk's relative
    // path of the source folder, "" at the share's root) is left out. The same for an
    // entry at the destination: its path below the share is the source's.
    bool Excludes(std::string_view folderBelowShare, std::string_view name) const {
        return excludes && excludes->ExcludesEntry(folderBelowShare, name);
    }
};

}  // namespace velunor
