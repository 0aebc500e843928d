/*
 * Compares a source tree with its copy, folder by folder, and reports what does not match.
 * VerifyFolder lists both sides and pairs their entries; CompareFile judges a pair of files by
 * type, size and time, and queues a content comparison if asked. Findings go through the pipeline
 * as well, so those made at once wait behind hashes still being read and the order stays that of
 * the walk. The queued steps use the Verify object and the caller's counts, so VerifyTree must
 * finish the pipeline before it returns.
 */
#include "engine/verify/verify_walk.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/copy/content_hash.h"
#include "platform/folder_claim.h"
#include "engine/copy/copy_executor.h"
#include "engine/copy/copy_pipeline.h"
#include "engine/copy/files_match.h"
#include "engine/base/folder_pairing.h"
#include "engine/base/keyed_listing.h"
#include "engine/base/path_forms.h"
#include "engine/base/walk_guards.h"
#include "engine/base/whole_listing.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

// Both sides of one file read for their hashes, on a worker thread; nothing read
// counts as stopped.
struct HashedPair {
    ContentHash source, dest;
    platform::ErrorCode readSource = platform::kRequestAborted;
    platform::ErrorCode readDest = platform::kRequestAborted;

    void Read(const std::string& sourcePath, const std::string& destPath, const RunContext& context,
              CancelFlag* cancel) {
        CopyExecutor& reader = ThisThreadsCopyExecutor(context);
        readSource = reader.Hash(sourcePath, cancel, source);
        // The destination is not read once the source has failed; it takes over the source's code,
        // so a stop or an error on the source stands for both.
        readDest = readSource == platform::kSuccess ? reader.Hash(destPath, cancel, dest) : readSource;
    }
};

struct Verify {
    const VerifySettings& settings;
    CancelFlag* cancel;
    const VerifySink& sink;
    VerifyCounts& counts;
    CopyPipeline& pipeline;
    // The length of the source root's path: what follows it is the path below the share.
    size_t sourceRootLength;

    bool Stopped() const { return cancel && cancel->load() != 0; }

    bool Excluded(const std::string& sourceFolder, const std::string& name) const {
        return settings.excludes &&
               settings.excludes->ExcludesEntry(std::string_view(sourceFolder).substr(sourceRootLength), name);
    }

    // The relaxed add is enough because the number stands alone: no other data is published with
    // it.
    void CountFile() {
        ++counts.filesCompared;
        if (settings.filesSeen) settings.filesSeen->fetch_add(1, std::memory_order_relaxed);
    }

    // After every content comparison queued before it, so the log keeps walk order.
    void Report(VerifyKind kind, const std::string& path) {
        // `shown` is held by value since the caller's path may be gone when this runs. `this` must
        // still be alive then, which Finish in VerifyTree sees to.
        pipeline.Then([this, kind, shown = ToDisplayPath(path)] {
            if (IsDifference(kind)) ++counts.differences;
            else ++counts.excluded;
            sink({kind, shown});
        });
    }

    void CompareContent(const std::string& sourcePath, const std::string& destPath) {
        // Shared by both steps: the first fills it on a worker, the second reads it afterwards,
        // and it lives until both are done with it.
        auto pair = std::make_shared<HashedPair>();
        pipeline.Run(
            [pair, sourcePath, destPath, context = &ContextOr(settings.context), cancel = cancel] {
                pair->Read(sourcePath, destPath, *context, cancel);
            },
                     [this, pair, shown = ToDisplayPath(sourcePath)] {
                         // Added before the outcome is looked at, so bytes of a stopped or failed
                         // read count too.
                         counts.bytesRead += pair->source.bytesRead + pair->dest.bytesRead;
                         // A stopped read proves nothing about the file, so it is no finding.
                         if (pair->readSource == platform::kRequestAborted || pair->readDest == platform::kRequestAborted)
                             return;
                         VerifyKind kind = VerifyKind::ContentDiffers;
                         if (pair->readSource != platform::kSuccess || pair->readDest != platform::kSuccess)
                             kind = VerifyKind::Unreadable;
                         else if (pair->source.value == pair->dest.value &&
                                  pair->source.bytesRead == pair->dest.bytesRead)
                             return;
                         // Counted and sent directly rather than through Report: this step already
                         // runs at the finding's place in the order.
                         ++counts.differences;
                         sink({kind, shown});
                     });
    }
};

// Meant for real refusals only: None would fall to the default and come out as Link.
VerifyKind RefusalKind(Refusal refusal) {
    switch (refusal) {
        case Refusal::UnsafeName: return VerifyKind::UnsafeName;
        case Refusal::NameTaken: return VerifyKind::CaseTwin;
        case Refusal::Loop: return VerifyKind::FolderLoop;
        default: return VerifyKind::Link;
    }
}

// Gives at most one finding per file, the first test that fails: if size and time both differ,
// only SizeDiffers is reported. Content is read only when all the tests before it pass, so a file
// with another time is never hashed.
void CompareFile(Verify& v, const platform::DirEntry& source, const std::string& sourcePath,
                 const platform::DirEntry& dest, const std::string& destPath) {
    v.CountFile();
    if (dest.IsDirectory()) return v.Report(VerifyKind::TypeDiffers, sourcePath);
    if (dest.info.attributes & platform::kAttrReparsePoint) return v.Report(VerifyKind::Link, sourcePath);
    if (source.info.size != dest.info.size) return v.Report(VerifyKind::SizeDiffers, sourcePath);
    if (!SeenFilesMatch(source.info, dest.info, destPath)) return v.Report(VerifyKind::TimeDiffers, sourcePath);
    if (v.settings.compareContent) v.CompareContent(sourcePath, destPath);
}

void VerifyFolder(Verify& v, const std::string& sourceFolder, const std::string& destFolder,
                  const FolderAncestry& ancestry) {
    if (v.Stopped()) return;
    ++v.counts.foldersCompared;
    // Both sides whole, however long: half a listing proves nothing either way.
    constexpr size_t kNoLimit = std::numeric_limits<size_t>::max();
    std::vector<platform::DirEntry> sourceEntries, destEntries;
    // Either side failing gives a single finding under the source's path, and nothing below this
    // folder is compared. The folder has been counted by then.
    if (ReadWholeListing(sourceFolder, kNoLimit, sourceEntries) != platform::kSuccess ||
        ReadWholeListing(destFolder, kNoLimit, destEntries) != platform::kSuccess)
        return v.Report(VerifyKind::Unreadable, sourceFolder);
    // Declared before `pairing`, which keeps its address, so it must outlive it.
    const KeyedListing dest(std::move(destEntries), platform::Files().NamesIgnoreCase(destFolder));
    // `sourceFolder` begins with the root's path, so the cut is always in range; for the root
    // itself it leaves an empty string.
    FolderPairing pairing({.namesIgnoreCase = dest.IgnoresCase(),
                           .ancestry = ancestry,
                           .excludes = v.settings.excludes,
                           .folderBelowShare = std::string(std::string_view(sourceFolder).substr(v.sourceRootLength))},
                          &dest);
    for (const platform::DirEntry& entry : sourceEntries) {
        // Returns instead of leaving the loop: source entries not yet paired would make their
        // copies look as if only the destination had them.
        if (v.Stopped()) return;
        const PairedEntry paired = pairing.Pair(entry);
        // Looked at before the refusal, so an entry that is left out gives no finding even if it
        // would be refused too.
        if (paired.excluded) {
            ++v.counts.leftOut;
            continue;
        }
        const std::string sourcePath = JoinPath(sourceFolder, entry.name);
        // What stands at the destination under a refused name is no copy of it either.
        if (paired.refusal != Refusal::None) {
            v.Report(RefusalKind(paired.refusal), sourcePath);
            continue;
        }
        const platform::DirEntry* there = paired.twin;
        if (!there) {
            // A missing file counts as compared. A missing folder gives one finding for itself,
            // and its contents are not listed.
            if (!entry.IsDirectory()) v.CountFile();
            v.Report(VerifyKind::MissingAtDestination, sourcePath);
            continue;
        }
        if (!entry.IsDirectory()) {
            // The destination's own spelling is used for its path: "Readme.txt" may be paired with
            // "README.TXT".
            CompareFile(v, entry, sourcePath, *there, JoinPath(destFolder, there->name));
            continue;
        }
        if (!there->IsDirectory()) {
            v.Report(VerifyKind::TypeDiffers, sourcePath);
        } else if (there->info.attributes & platform::kAttrReparsePoint) {
            v.Report(VerifyKind::Link, sourcePath);  // the copy never writes through a link
        } else {
            VerifyFolder(v, sourcePath, JoinPath(destFolder, there->name), ancestry.Below(entry.info.fileId));
        }
    }
    if (v.Stopped()) return;
    std::vector<std::pair<std::string, const platform::DirEntry*>> onlyThere;
    for (const DestinationOnly& only : pairing.OnlyAtDestination()) {
        // What a killed run's claim left is no part of the copy.
        if (only.entry->name == platform::kClaimFileName) continue;
        // Left out of the copy, so never made to match: its path is the source's.
        if (only.excluded) continue;
        // The key makes the order ignore case where the destination does: "a" then comes before
        // "B", though by plain character codes "B" comes first.
        onlyThere.emplace_back(dest.Key(only.entry->name), only.entry);
    }
    // In the order of their names as the destination compares them, whatever order the
    // server lists them in: a verify log reads the same each time.
    std::sort(onlyThere.begin(), onlyThere.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, entry] : onlyThere) v.Report(VerifyKind::OnlyAtDestination, JoinPath(destFolder, entry->name));
}

}  // namespace

// Kinds that give false are counted as `excluded` instead of `differences`. A kind not named here
// counts as a difference.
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

void VerifyTree(const std::string& sourceRoot, const std::string& destinationRoot, const VerifySettings& settings,
                CancelFlag* cancel, const VerifySink& sink, VerifyCounts& counts) {
    // Only content is read by the workers; without it every finding is made here.
    CancelFlag never{0};
    if (!cancel) cancel = &never;
    // `parallel` matters only when content is compared.
    CopyPipeline pipeline(settings.compareContent ? settings.parallel : 1, cancel, nullptr);
    Verify v{settings, cancel, sink, counts, pipeline, sourceRoot.size()};
    platform::FileInfo root;
    // With the root's id in the ancestry, a folder below that leads back to the root is refused as
    // a loop. If the id cannot be read the walk starts with an empty ancestry.
    const FolderAncestry top = platform::Files().GetInfo(sourceRoot, root) == platform::kSuccess
                                   ? FolderAncestry().Below(root.fileId)
                                   : FolderAncestry();
    VerifyFolder(v, sourceRoot, destinationRoot, top);
    // Runs out the queued steps while `v` still exists; until then `counts` is not final.
    pipeline.Finish();
    counts.stopped = v.Stopped();
}

}  // namespace velunor
