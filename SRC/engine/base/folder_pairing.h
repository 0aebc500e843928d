#pragma once
// One source folder's entries set beside its destination folder's, as every walk of
// the engine reads them: each source entry with what the copy makes of it (taken,
// refused and why, or left out by the job's patterns) and the destination entry it
// lands on, then what only the destination holds. The copy, its preview and mirror,
// the verify and the totals all decide from this one reading, so none of them can
// take, count or compare an entry another refuses.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/keyed_listing.h"
#include "engine/base/name_patterns.h"
#include "engine/base/walk_guards.h"
#include "platform/error_codes.h"
#include "platform/file_system.h"

namespace velunor {

// "." and "..": a listing's names for the folder itself and its parent, no entries of it.
bool IsSelfOrParent(std::string_view name);

// Why a source entry is not taken: kept apart from the copy so that every such
// entry is logged as an error of its category and nothing is written for it.
enum class Refusal { None, UnsafeName, NameTaken, Link, Loop };

// What a folder's pairing knows besides its listings.
struct PairingRules {
    // Names are compared as the destination compares them: without regard to case on
    // a share, exactly on a local folder. A destination listing compares its own
    // way, which is the same.
    bool namesIgnoreCase = false;
    // The folder's own chain of folder IDs, itself included: a subfolder whose ID is
    // in it is a link back up the tree.
    FolderAncestry ancestry;
    // The job's patterns (null: none), and the folder's path below the share ("" at
    // its root) that path patterns are matched against.
    const NamePatterns* excludes = nullptr;
    std::string folderBelowShare;
};

// One source entry as the pairing reads it.
struct PairedEntry {
    // Left out by the job's patterns; no refusal is looked for then, and its name
    // takes no place among the folder's names.
    bool excluded = false;
    Refusal refusal = Refusal::None;
    // The destination entry of the same name as the destination compares names (the
    // last listed of such); null when there is none or the destination is not known.
    const platform::DirEntry* twin = nullptr;

    bool Taken() const { return !excluded && refusal == Refusal::None; }
};

// A destination entry that no source entry names.
struct DestinationOnly {
    const platform::DirEntry* entry = nullptr;
    // Its name is one the job's patterns leave out.
    bool excluded = false;
};

// The pairing of one folder, fed the source listing entry by entry in listing order,
// so a walk can act on each entry as it comes (and stop between two).
class FolderPairing {
public:
    // `destination` (must outlive the pairing) is the destination folder's listing
    // taken whole; null when nothing is known of it.
    FolderPairing(PairingRules rules, const KeyedListing* destination);

    // Pairs the next entry of the source listing, which is not "." or "..".
    PairedEntry Pair(const platform::DirEntry& entry);
    // The source listing ended with `code`: kNoMoreFiles when it was read whole.
    void SourceEnded(platform::ErrorCode code) { sourceWhole_ = code == platform::kNoMoreFiles; }

    // False until the source listing ended whole (a walk that stopped never saw its end).
    bool SourceWhole() const { return sourceWhole_; }
    bool DestinationKnown() const { return destination_ != nullptr; }
    // The destination entries no source entry paired so far names, in listing order.
    // Proof that the source lacks them only once SourceWhole() and DestinationKnown().
    // An entry the source refused or left out still names its twin; an unsafe name
    // names nothing.
    std::vector<DestinationOnly> OnlyAtDestination() const;

private:
    std::string KeyOf(const std::string& name) const;
    Refusal Refuse(const platform::DirEntry& entry, const std::string& key);

    PairingRules rules_;
    const KeyedListing* destination_;
    FolderNames names_;
    // By index in the destination's entries: the last entry of each key a source entry named.
    std::vector<bool> named_;
    bool sourceWhole_ = false;
};

}  // namespace velunor
