#pragma once
// Per-folder checks of the walk that keep it finite and keep one source entry
// from landing on another's destination. Each is a small value a folder level
// owns, so walks that hand folders to several workers can keep them.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/file_system.h"

namespace velunor {

// The name as a destination that ignores case compares it: upper-cased code
// point by code point (invalid UTF-8 bytes stay as they are).
std::string FoldNameCase(std::string_view utf8Name);

// The names met so far in one source folder, as the destination compares them.
class FolderNames {
public:
    explicit FolderNames(bool ignoreCase) : ignoreCase_(ignoreCase) {}
    // True the first time a name comes; false for each later name that would be
    // the same entry at the destination ("Case.txt" after "case.txt" on SMB).
    bool FirstOfItsName(std::string_view name);

private:
    bool ignoreCase_;
    std::unordered_set<std::string> seen_;
};

// The names of one source folder's entries that look like side names of a copy
// (".velunor…"), without regard to case: a copy's temporary and aside names are
// chosen apart from them, so no copy ever writes over, renames onto or removes
// as a leftover a file the source has.
class SideNameGuard {
public:
    void Note(std::string_view name);
    // The side variant for the copy of `fileName` in this folder.
    uint32_t VariantFor(const std::string& fileName) const;

private:
    std::unordered_set<std::string> taken_;
};

// The file IDs of a folder and all folders above it in the walk. A folder whose
// ID is already among them is a link back up the tree (a symbolic link to "."
// or to a parent that the server follows): entering it would never end.
class FolderAncestry {
public:
    FolderAncestry() = default;
    // This chain with one more folder below; an unknown ID (0) adds nothing.
    FolderAncestry Below(uint64_t folderId) const;
    bool Contains(uint64_t folderId) const;

private:
    std::vector<uint64_t> ids_;
};

// Why a source entry is not taken: kept apart from the copy so that every such
// entry is logged as an error of its category and nothing is written for it.
enum class Refusal { None, UnsafeName, NameTaken, Link, Loop };

// The refusal of one source entry of a folder whose names so far `names` holds
// (and notes this one), below the folders of `ancestry`.
Refusal RefuseEntry(const platform::DirEntry& entry, FolderNames& names, const FolderAncestry& ancestry);

}  // namespace velunor
