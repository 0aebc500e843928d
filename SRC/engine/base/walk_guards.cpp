/*
 * Decides which source entries a walk may take and how names compare for that. RefuseEntry runs
 * the checks in order: the name's form, its first use in the folder through FolderNames, then link
 * and loop for folders. SideNameGuard works apart from it and knows only names passed to Note
 * before VariantFor is asked.
 */
#include "engine/base/walk_guards.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "engine/base/path_forms.h"
#include "platform/side_names.h"
#include "platform/utf8.h"

namespace velunor {

namespace {

// Casing follows one fixed Unicode locale, whatever locale the process runs in.
locale_t CaseLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        // Plain "C" is the fallback when the UTF-8 locale cannot be made; the handle is kept for
        // the life of the process.
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return loc;
}

}  // namespace

std::string FoldNameCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const platform::DecodedCodePoint d = platform::DecodeUtf8At(name, i);
        if (d.length == 0) {
            out += name[i++];
            continue;
        }
        platform::AppendUtf8(out, static_cast<char32_t>(towupper_l(static_cast<wint_t>(d.codePoint), CaseLocale())));
        i += d.length;
    }
    return out;
}

bool FolderNames::FirstOfItsName(std::string_view name) {
    return seen_.insert(ignoreCase_ ? FoldNameCase(name) : std::string(name)).second;
}

void SideNameGuard::Note(std::string_view name) {
    // Stored folded, and VariantFor folds each candidate too, so a taken name is met in any
    // casing.
    if (platform::LooksLikeSideName(std::string(name))) taken_.insert(FoldNameCase(name));
}

uint32_t SideNameGuard::VariantFor(const std::string& fileName) const {
    if (taken_.empty()) return 0;
    return platform::FreeSideVariant(fileName,
                                     [this](const std::string& side) { return taken_.count(FoldNameCase(side)) > 0; });
}

FolderAncestry FolderAncestry::Below(uint64_t folderId) const {
    // Works on a copy, so sibling folders do not see each other's IDs.
    FolderAncestry child = *this;
    if (folderId != 0) child.ids_.push_back(folderId);
    return child;
}

bool FolderAncestry::Contains(uint64_t folderId) const {
    return folderId != 0 && std::find(ids_.begin(), ids_.end(), folderId) != ids_.end();
}

Refusal RefuseEntry(const platform::DirEntry& entry, FolderNames& names, const FolderAncestry& ancestry) {
    // Never followed: such a name could write outside the destination.
    if (!IsSafeEntryName(entry.name)) return Refusal::UnsafeName;
    // A later twin ("Case.txt" after "case.txt") would overwrite the first one's copy.
    if (!names.FirstOfItsName(entry.name)) return Refusal::NameTaken;
    // The name is noted by now, so a folder refused below still blocks its later twins.
    if (!entry.IsDirectory()) return Refusal::None;
    if (entry.info.attributes & platform::kAttrReparsePoint) return Refusal::Link;
    if (ancestry.Contains(entry.info.fileId)) return Refusal::Loop;
    return Refusal::None;
}

}  // namespace velunor
