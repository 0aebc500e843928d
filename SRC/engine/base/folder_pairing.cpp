#include "engine/base/folder_pairing.h"

#include <utility>

#include "engine/base/path_forms.h"

namespace velunor {

bool IsSelfOrParent(std::string_view name) { return name == "." || name == ".."; }

FolderPairing::FolderPairing(PairingRules rules, const KeyedListing* destination)
    : rules_(std::move(rules)),
      destination_(destination),
      names_(destination_ ? destination_->IgnoresCase() : rules_.namesIgnoreCase) {
    if (destination_) named_.assign(destination_->Entries().size(), false);
}

std::string FolderPairing::KeyOf(const std::string& name) const {
    return destination_ ? destination_->Key(name) : NameKey(name, rules_.namesIgnoreCase);
}

Refusal FolderPairing::Refuse(const platform::DirEntry& entry, const std::string& key) {
    // A later twin ("Case.txt" after "case.txt") would overwrite the first one's copy.
    if (!names_.FirstOfItsKey(key)) return Refusal::NameTaken;
    if (!entry.IsDirectory()) return Refusal::None;
    if (entry.info.attributes & platform::kAttrReparsePoint) return Refusal::Link;
    if (rules_.ancestry.Contains(entry.info.fileId)) return Refusal::Loop;
    return Refusal::None;
}

PairedEntry FolderPairing::Pair(const platform::DirEntry& entry) {
    PairedEntry paired;
    paired.excluded = rules_.excludes && rules_.excludes->ExcludesEntry(rules_.folderBelowShare, entry.name);
    // Never followed, and no name at the destination: such a name could write outside it.
    if (!IsSafeEntryName(entry.name)) {
        if (!paired.excluded) paired.refusal = Refusal::UnsafeName;
        return paired;
    }
    // Only a name that takes a place among the folder's names, or names a twin, is keyed.
    if (paired.excluded && !destination_) return paired;
    const std::string key = KeyOf(entry.name);
    if (destination_) {
        if (const std::optional<size_t> at = destination_->IndexOfKey(key)) {
            named_[*at] = true;
            paired.twin = &destination_->Entries()[*at];
        }
    }
    if (!paired.excluded) paired.refusal = Refuse(entry, key);
    return paired;
}

std::vector<DestinationOnly> FolderPairing::OnlyAtDestination() const {
    std::vector<DestinationOnly> only;
    if (!destination_) return only;
    for (const platform::DirEntry& entry : destination_->Entries()) {
        const std::optional<size_t> at = destination_->IndexOfKey(destination_->Key(entry.name));
        if (at && named_[*at]) continue;
        only.push_back({&entry, rules_.excludes && rules_.excludes->ExcludesEntry(rules_.folderBelowShare, entry.name)});
    }
    return only;
}

}  // namespace velunor
