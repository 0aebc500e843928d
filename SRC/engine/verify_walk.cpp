#include "engine/verify_walk.h"

#include <map>
#include <optional>
#include <vector>

#include "engine/content_hash.h"
#include "engine/files_match.h"
#include "engine/path_forms.h"
#include "engine/walk_guards.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

struct Verify {
    bool compareContent;
    const CancelFlag* cancel;
    const VerifySink& sink;
    VerifyCounts& counts;

    bool Stopped() const { return cancel && cancel->load() != 0; }

    void Report(VerifyKind kind, const std::string& path) {
        if (IsDifference(kind)) ++counts.differences;
        else ++counts.excluded;
        sink({kind, ToDisplayPath(path)});
    }
};

// A folder's entries without "." and "..", or nothing when it cannot be listed.
std::optional<std::vector<platform::DirEntry>> ListFolder(const std::string& folder) {
    platform::ErrorCode error = platform::kSuccess;
    auto listing = platform::Files().OpenListing(folder, error);
    if (!listing) return std::nullopt;
    std::vector<platform::DirEntry> entries;
    platform::DirEntry entry;
    while ((error = listing->Next(entry)) == platform::kSuccess)
        if (entry.name != "." && entry.name != "..") entries.push_back(entry);
    if (error != platform::kNoMoreFiles) return std::nullopt;
    return entries;
}

// The destination's entries by the name the destination compares.
class DestinationEntries {
public:
    DestinationEntries(std::vector<platform::DirEntry> entries, bool ignoreCase) : ignoreCase_(ignoreCase) {
        for (auto& entry : entries) {
            std::string key = Key(entry.name);
            byName_.emplace(std::move(key), Slot{std::move(entry), false});
        }
    }
    // The entry a source name lands on, marked as matched.
    const platform::DirEntry* Take(const std::string& name) {
        auto found = byName_.find(Key(name));
        if (found == byName_.end()) return nullptr;
        found->second.matched = true;
        return &found->second.entry;
    }
    template <typename Fn>
    void ForEachUnmatched(Fn fn) const {
        for (const auto& [key, slot] : byName_)
            if (!slot.matched) fn(slot.entry);
    }

private:
    struct Slot {
        platform::DirEntry entry;
        bool matched;
    };
    std::string Key(const std::string& name) const { return ignoreCase_ ? FoldNameCase(name) : name; }
    bool ignoreCase_;
    std::map<std::string, Slot> byName_;
};

VerifyKind RefusalKind(Refusal refusal) {
    switch (refusal) {
        case Refusal::UnsafeName: return VerifyKind::UnsafeName;
        case Refusal::NameTaken: return VerifyKind::CaseTwin;
        case Refusal::Loop: return VerifyKind::FolderLoop;
        default: return VerifyKind::Link;
    }
}

void CompareFile(Verify& v, const platform::DirEntry& source, const std::string& sourcePath,
                 const platform::DirEntry& dest, const std::string& destPath) {
    ++v.counts.filesCompared;
    if (dest.IsDirectory()) return v.Report(VerifyKind::TypeDiffers, sourcePath);
    if (dest.info.attributes & platform::kAttrReparsePoint) return v.Report(VerifyKind::Link, sourcePath);
    if (source.info.size != dest.info.size) return v.Report(VerifyKind::SizeDiffers, sourcePath);
    if (!SeenFilesMatch(source.info, dest.info, destPath)) return v.Report(VerifyKind::TimeDiffers, sourcePath);
    if (!v.compareContent) return;
    ContentHash sourceHash, destHash;
    const platform::ErrorCode readSource = HashFileContent(sourcePath, v.cancel, sourceHash);
    v.counts.bytesRead += sourceHash.bytesRead;
    if (readSource == platform::kRequestAborted) return;
    const platform::ErrorCode readDest =
        readSource == platform::kSuccess ? HashFileContent(destPath, v.cancel, destHash) : readSource;
    v.counts.bytesRead += destHash.bytesRead;
    if (readDest == platform::kRequestAborted) return;
    if (readSource != platform::kSuccess || readDest != platform::kSuccess)
        return v.Report(VerifyKind::Unreadable, sourcePath);
    if (sourceHash.value != destHash.value || sourceHash.bytesRead != destHash.bytesRead)
        v.Report(VerifyKind::ContentDiffers, sourcePath);
}

void VerifyFolder(Verify& v, const std::string& sourceFolder, const std::string& destFolder,
                  const FolderAncestry& ancestry) {
    if (v.Stopped()) return;
    ++v.counts.foldersCompared;
    auto sourceEntries = ListFolder(sourceFolder);
    auto destEntries = ListFolder(destFolder);
    if (!sourceEntries || !destEntries) return v.Report(VerifyKind::Unreadable, sourceFolder);
    const bool ignoreCase = platform::Files().NamesIgnoreCase(destFolder);
    DestinationEntries dest(std::move(*destEntries), ignoreCase);
    FolderNames names(ignoreCase);
    for (const platform::DirEntry& entry : *sourceEntries) {
        if (v.Stopped()) return;
        const std::string sourcePath = sourceFolder + "\\" + entry.name;
        const std::string destPath = destFolder + "\\" + entry.name;
        if (const Refusal refusal = RefuseEntry(entry, names, ancestry); refusal != Refusal::None) {
            // What stands at the destination under a refused name is no copy of it either.
            if (refusal != Refusal::UnsafeName) (void)dest.Take(entry.name);
            v.Report(RefusalKind(refusal), sourcePath);
            continue;
        }
        const platform::DirEntry* there = dest.Take(entry.name);
        if (!there) {
            if (!entry.IsDirectory()) ++v.counts.filesCompared;
            v.Report(VerifyKind::MissingAtDestination, sourcePath);
            continue;
        }
        if (!entry.IsDirectory()) {
            CompareFile(v, entry, sourcePath, *there, destFolder + "\\" + there->name);
            continue;
        }
        if (!there->IsDirectory()) {
            v.Report(VerifyKind::TypeDiffers, sourcePath);
        } else if (there->info.attributes & platform::kAttrReparsePoint) {
            v.Report(VerifyKind::Link, sourcePath);  // the copy never writes through a link
        } else {
            VerifyFolder(v, sourcePath, destFolder + "\\" + there->name, ancestry.Below(entry.info.fileId));
        }
    }
    if (v.Stopped()) return;
    dest.ForEachUnmatched(
        [&](const platform::DirEntry& entry) { v.Report(VerifyKind::OnlyAtDestination, destFolder + "\\" + entry.name); });
}

}  // namespace

bool IsDifference(VerifyKind kind) {
    switch (kind) {
        case VerifyKind::CaseTwin:
        case VerifyKind::FolderLoop:
        case VerifyKind::Link:
        case VerifyKind::UnsafeName: return false;
        default: return true;
    }
}

int VerifyWordId(VerifyKind kind) {
    switch (kind) {
        case VerifyKind::MissingAtDestination: return IDS_VERIFY_MISSING;
        case VerifyKind::OnlyAtDestination: return IDS_VERIFY_ONLY_AT_DEST;
        case VerifyKind::TypeDiffers: return IDS_VERIFY_TYPE;
        case VerifyKind::SizeDiffers: return IDS_VERIFY_SIZE;
        case VerifyKind::TimeDiffers: return IDS_VERIFY_TIME;
        case VerifyKind::ContentDiffers: return IDS_VERIFY_CONTENT;
        case VerifyKind::Unreadable: return IDS_VERIFY_UNREADABLE;
        case VerifyKind::CaseTwin: return IDS_VERIFY_CASE_TWIN;
        case VerifyKind::FolderLoop: return IDS_VERIFY_LOOP;
        case VerifyKind::Link: return IDS_VERIFY_LINK;
        case VerifyKind::UnsafeName: return IDS_VERIFY_UNSAFE_NAME;
    }
    return IDS_VERIFY_UNREADABLE;
}

void VerifyTree(const std::string& sourceRoot, const std::string& destinationRoot, bool compareContent,
                const CancelFlag* cancel, const VerifySink& sink, VerifyCounts& counts) {
    Verify v{compareContent, cancel, sink, counts};
    platform::FileInfo root;
    const FolderAncestry top = platform::Files().GetInfo(sourceRoot, root) == platform::kSuccess
                                   ? FolderAncestry().Below(root.fileId)
                                   : FolderAncestry();
    VerifyFolder(v, sourceRoot, destinationRoot, top);
    counts.stopped = v.Stopped();
}

}  // namespace velunor
