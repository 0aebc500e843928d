#include "engine/walk/tree_walk.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "engine/walk/destination_listing.h"
#include "engine/copy/failure_reasons.h"
#include "engine/copy/file_copy.h"
#include "engine/base/folder_pairing.h"
#include "engine/walk/folder_times.h"
#include "engine/base/path_forms.h"
#include "engine/acl/security_copy.h"
#include "log/log_vocabulary.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

constexpr const char* kLocalTargetSystem = "localhost";

bool StopRequested(platform::Event& stopEvent, CancelFlag* cancelRequested) {
    // Test the event first: it is auto-reset, and the flag keeps the stop visible
    // to the levels above once the event has been consumed.
    bool signalled = stopEvent.Wait(0);
    return signalled || cancelRequested->load() != 0;
}

void PostFileDone(platform::MessageTarget* window) {
    if (window) window->post(platform::WM_COPY_FILE_DONE, 0, 0);
}

bool IsLink(const std::string& path) {
    platform::FileInfo info;
    return platform::Files().GetInfo(path, info) == platform::kSuccess &&
           (info.attributes & platform::kAttrReparsePoint) != 0;
}

ErrorNote RefusalNote(Refusal refusal) {
    switch (refusal) {
        case Refusal::UnsafeName: return Failure(FailedPart::Name, IDS_REASON_INVALID_NAME);
        case Refusal::NameTaken: return Failure(FailedPart::Name, IDS_REASON_CASE_TWIN);
        case Refusal::Loop: return Failure(FailedPart::Link, IDS_REASON_FOLDER_LOOP);
        default: return Failure(FailedPart::Link, IDS_REASON_SOURCE_LINK);
    }
}

}  // namespace

std::string ItemPathWithAclDetail(const std::string& displayPath, size_t aclEntriesDropped) {
    if (aclEntriesDropped == 0) return displayPath;
    std::string detail = LoadString(IDS_ITEM_DETAIL_ACL_DROPPED);
    if (auto at = detail.find("%d"); at != std::string::npos) detail.replace(at, 2, std::to_string(aclEntriesDropped));
    return displayPath + detail;
}

EnsuredFolder EnsureDestFolder(const CopyOptions& options, const std::string& sourceFolder,
                               const std::string& destFolder, const platform::DestinationState& known) {
    auto& files = platform::Files();
    const std::string targetSystem = options.targetSystem.empty() ? kLocalTargetSystem : options.targetSystem;
    EnsuredFolder outcome;
    bool applySecurity = false;
    if (known.Known() ? known.File().has_value() : files.Exists(destFolder)) {
        applySecurity = options.copyAcl && options.forceFullCopy;
    } else {
        // A preview's folder counts as made (and so empty) without being made.
        platform::ErrorCode created = options.preview ? platform::kSuccess : files.CreateFolder(destFolder);
        outcome.differed = true;
        if (created != platform::kSuccess) {
            outcome.failure = created;
            outcome.result = EnsureFolderResult::FolderFailure;
            return outcome;
        }
        outcome.created = true;
        applySecurity = options.copyAcl;
    }
    // A preview only reads the source's, for what the write would report.
    const bool carried =
        !applySecurity ||
        (options.preview
             ? PreviewSourceSecurity(sourceFolder, targetSystem, &outcome.aclEntriesDropped, &outcome.failure)
             : ApplySourceSecurity(sourceFolder, destFolder, targetSystem, &outcome.aclEntriesDropped,
                                   &outcome.failure));
    if (!carried) {
        outcome.differed = true;
        outcome.result = EnsureFolderResult::SecurityFailure;
    }
    return outcome;
}

namespace {

// What the walk of every folder shares.
struct Walk {
    const CopyOptions& options;
    const CShare& share;
    const WalkSinks& sinks;
    CopyPipeline& pipeline;
    // Files met so far that needed nothing, and that went to be copied.
    size_t filesUnchanged = 0;
    size_t filesCopied = 0;
    // The walk's first folder learns its own server number from its listing.
    bool rootNumberWanted = true;
    // Where a mirror's removals report; set when the options ask for a mirror.
    const MirrorSinks* mirror = nullptr;
};


using FolderDoneFn = std::function<void(WalkResult walkResult)>;

// What a preview says of a file it would copy: whether the destination has none yet, or
// has one the copy would replace. Empty outside a preview: the registered word.
enum class PreviewKind { None, New, Changed };

const std::string& PreviewWord(PreviewKind kind) {
    static const std::string none;
    if (kind == PreviewKind::New) return LoadString(IDS_ITEM_PREVIEW_NEW);
    if (kind == PreviewKind::Changed) return LoadString(IDS_ITEM_PREVIEW_CHANGED);
    return none;
}

// Logs the outcome of one file's copy; runs in walk order.
void FileCopied(Walk& w, WalkResult& state, const std::string& display, const CopyRequest& request, CopyResult result,
                PreviewKind preview = PreviewKind::None) {
    if (w.sinks.progress) w.sinks.progress->EndFile(result);
    switch (result) {
        case CopyDone:
            *w.sinks.differencesFound = 1;
            w.sinks.log.LogItem(CategoryFile, StatusDone, ItemPathWithAclDetail(display, request.aclEntriesDropped),
                                PreviewWord(preview));
            break;
        case CopySkipped:
            w.sinks.log.LogItem(CategoryFile, StatusSkipped, display, "");
            break;
        case CopyCancelled:
            MergeWalkResult(state, WalkCancelled);
            break;
        case CopyEncryptionError:
            MergeWalkResult(state, WalkFailure);
            *w.sinks.differencesFound = 1;
            w.sinks.log.LogItem(CategoryFile, StatusError, display, LoadString(IDS_ITEM_ERROR_ENCRYPTED),
                                DataFailure(platform::kEncryptionFailed));
            break;
        case CopyAclError:
            MergeWalkResult(state, WalkFailure);
            *w.sinks.differencesFound = 1;
            w.sinks.log.LogItem(CategoryFile, StatusError, display, LoadString(IDS_ITEM_ERROR_ACL),
                                AclFailure(request.failure));
            break;
        default:
            MergeWalkResult(state, WalkFailure);
            *w.sinks.differencesFound = 1;
            w.sinks.log.LogItem(CategoryFile, StatusError, display, "", DataFailure(request.failure, request.failedStep));
            break;
    }
    PostFileDone(w.sinks.window);
}

// With folder dates asked for, gives the destination folder its source folder's times,
// once everything in it is done; a stop leaves them. A failure is the folder's: its note.
std::optional<ErrorNote> SettleFolderTimes(Walk& w, WalkResult& state, const std::string& sourceFolder,
                                           const std::string& destFolder, const FolderTimesKnown& known) {
    if (!w.options.folderTimes || state == WalkCancelled) return std::nullopt;
    const FolderTimesOutcome times = CarryFolderTimes(w.options, sourceFolder, destFolder, known);
    if (times.result == FolderTimesResult::Unchanged) return std::nullopt;
    *w.sinks.differencesFound = 1;
    if (times.result == FolderTimesResult::Set) return std::nullopt;
    MergeWalkResult(state, WalkFailure);
    return FolderTimesFailure(times.failure);
}

// Walks one folder. Its files' copies may still be running when this returns;
// `finished` receives the folder's WalkResult after every line of the folder
// has been logged, and its own line with it. `sourceSeen` is the folder as its
// parent's listing showed it; the walk's first folder has its own "." entry.
void WalkFolder(Walk& w, const std::string& relativePath, const std::string& destSubPath,
                const FolderAncestry& parentChain, const platform::DestinationState& destKnown,
                std::optional<platform::FileInfo> sourceSeen, FolderDoneFn finished) {
    auto& files = platform::Files();
    const bool walkRoot = std::exchange(w.rootNumberWanted, false);
    const std::string sourceFolder = w.share.GetExtendedRemoteName() + relativePath;
    const std::string destFolder = ToExtendedPath(w.options.destRoot) + destSubPath;
    const std::string sourceDisplay = ToDisplayPath(sourceFolder);
    auto failWith = [&w, &sourceDisplay, &finished](std::string detail, ErrorNote note) {
        w.pipeline.Then([&w, sourceDisplay, detail = std::move(detail), note = std::move(note),
                         finished = std::move(finished)] {
            w.sinks.log.LogItem(CategoryFolder, StatusError, sourceDisplay, detail, note);
            finished(WalkFailure);
        });
    };

    // Below the destination root the user chose, a link is never written through.
    // The parent's listing, where there is one, has told already.
    const bool link = destKnown.Known()
                          ? destKnown.File() && (destKnown.File()->attributes & platform::kAttrReparsePoint) != 0
                          : IsLink(destFolder);
    if (!destSubPath.empty() && link) {
        *w.sinks.differencesFound = 1;
        failWith("", Failure(FailedPart::Link, IDS_REASON_DEST_LINK));
        return;
    }

    // A folder whose descriptor could not be written exists all the same: its
    // contents are copied, and its own item says "エラー (ACL)" after them.
    bool securityFailed = false;
    const EnsuredFolder ensured = EnsureDestFolder(w.options, sourceFolder, destFolder, destKnown);
    const size_t aclEntriesDropped = ensured.aclEntriesDropped;
    const platform::ErrorCode folderFailure = ensured.failure;
    if (ensured.differed) *w.sinks.differencesFound = 1;
    switch (ensured.result) {
        case EnsureFolderResult::SecurityFailure:
            securityFailed = true;
            break;
        case EnsureFolderResult::FolderFailure:
            failWith("", FolderFailure(folderFailure));
            return;
        case EnsureFolderResult::Ready:
            break;
    }

    ListingPrefetch* prefetch = w.sinks.prefetch;
    platform::ErrorCode error = platform::kSuccess;
    std::unique_ptr<platform::DirListing> listing;
    if (auto entries = prefetch ? prefetch->Take(sourceFolder) : std::nullopt)
        listing = std::make_unique<ListedEntries>(std::move(*entries));
    else
        listing = files.OpenListing(sourceFolder, error);
    // A first look over the listing for names that a copy's side files could
    // take, and for the subfolders to list ahead; the listing then starts again
    // (or is opened once more).
    SideNameGuard sideNames;
    std::vector<std::string> subfolders;
    uint64_t ownNumber = 0;
    if (listing) {
        platform::DirEntry entry;
        while (listing->Next(entry) == platform::kSuccess) {
            if (entry.name == "." && entry.IsDirectory()) {
                ownNumber = entry.info.fileId;
                if (!sourceSeen) sourceSeen = entry.info;
            }
            sideNames.Note(entry.name);
            if (prefetch && entry.IsDirectory() && IsSafeEntryName(entry.name) &&
                !w.options.Excludes(relativePath, entry.name))
                subfolders.push_back(entry.name);
        }
        if (!listing->Rewind()) listing = files.OpenListing(sourceFolder, error);
    }
    if (!listing) {
        *w.sinks.differencesFound = 1;
        if (w.sinks.progress) ++w.sinks.progress->foldersNotListed;
        failWith(error == platform::kAccessDenied ? LoadString(IDS_ITEM_ERROR_ACCESS) : "", FolderFailure(error));
        return;
    }

    // The walk's first folder is in the chain too, so that a link back to it is
    // never entered; its "." entry tells its number without another request.
    platform::FileInfo rootInfo;
    if (walkRoot && ownNumber == 0 && files.GetInfo(sourceFolder, rootInfo) == platform::kSuccess)
        ownNumber = rootInfo.fileId;
    const FolderAncestry rootChain = walkRoot ? parentChain.Below(ownNumber) : FolderAncestry();
    const FolderAncestry& ancestors = walkRoot ? rootChain : parentChain;

    auto state = std::make_shared<WalkResult>(securityFailed ? WalkFailure : WalkSuccess);
    FolderTimesKnown timesKnown{sourceSeen, destKnown, ensured.created};
    // Sizes and times of what the destination folder holds, for every file's
    // copy decision at once; not needed when every file is copied anyway, unless
    // a mirror compares it with the source.
    std::optional<DestinationListing> destination;
    // A folder made just now holds nothing: no need to ask.
    if (!w.options.forceFullCopy || w.mirror) {
        if (ensured.created)
            destination.emplace(DestinationListing::Empty(destFolder));
        else if (auto entries = prefetch ? prefetch->Take(destFolder) : std::nullopt)
            destination.emplace(DestinationListing::Of(destFolder, std::move(*entries)));
        else
            destination.emplace(destFolder);
    }
    // The subfolders' listings, on both sides, are fetched while this folder's
    // files are dealt with; whatever of them the walk does not take is let go
    // when it leaves this folder.
    std::vector<std::string> ahead;
    for (const std::string& name : subfolders) {
        if (IsNetworkPath(sourceFolder)) ahead.push_back(JoinPath(sourceFolder, name));
        if (!destination || !destination->Known() || !IsNetworkPath(destFolder)) continue;
        const auto there = destination->Find(name);
        if (there && (there->attributes & platform::kAttrDirectory) && !(there->attributes & platform::kAttrReparsePoint))
            ahead.push_back(JoinPath(destFolder, name));
    }
    // Listing processes pay off where the walk itself is the wait: a later pass
    // that finds most files unchanged. While most files are copied, the walk is
    // ahead of the copies already and the processes would only take their cores.
    if (prefetch) prefetch->Ask(ahead, w.filesUnchanged > w.filesCopied);
    struct LetGo {
        ListingPrefetch* prefetch;
        const std::vector<std::string>& folders;
        ~LetGo() {
            for (const std::string& folder : folders) prefetch->Forget(folder);
        }
    } letGo{prefetch, ahead};
    // Each entry with what the copy makes of it and its destination twin; a mirror then
    // removes only what a whole listing of the source does not name.
    FolderPairing pairing({.namesIgnoreCase = files.NamesIgnoreCase(destFolder),
                           .ancestry = ancestors,
                           .excludes = w.options.excludes,
                           .folderBelowShare = relativePath},
                          destination && destination->Known() ? &*destination : nullptr);
    size_t sourceEntries = 0;
    platform::DirEntry entry;
    for (;;) {
        error = listing->Next(entry);
        if (error != platform::kSuccess) {
            pairing.SourceEnded(error);
            if (!pairing.SourceWhole()) {
                MergeWalkResult(*state, WalkFailure);
                if (w.sinks.progress) ++w.sinks.progress->foldersNotListed;
                *w.sinks.differencesFound = 1;
            }
            break;
        }
        if (!IsSelfOrParent(entry.name)) {
            ++sourceEntries;
            const PairedEntry paired = pairing.Pair(entry);
            const std::string sourcePath = JoinPath(sourceFolder, entry.name);
            if (paired.excluded) {
                // Left out of the job: no line, only the summary's count.
                w.sinks.log.CountExcluded();
            } else if (const Refusal refusal = paired.refusal; refusal != Refusal::None) {
                MergeWalkResult(*state, WalkFailure);
                *w.sinks.differencesFound = 1;
                w.pipeline.Then([&w, display = ToDisplayPath(sourcePath), folder = entry.IsDirectory(),
                                 note = RefusalNote(refusal)] {
                    w.sinks.log.LogItem(folder ? CategoryFolder : CategoryFile, StatusError, display, "", note);
                    if (!folder) {
                        if (w.sinks.progress) w.sinks.progress->EndFile(CopyError);
                        PostFileDone(w.sinks.window);
                    }
                });
            } else if (entry.IsDirectory()) {
                const platform::DestinationState there =
                    pairing.DestinationKnown()
                        ? platform::DestinationState::Seen(paired.twin ? std::optional(paired.twin->info) : std::nullopt)
                        : platform::DestinationState{};
                // A subfolder made now moves this folder's last-write time.
                if (!there.Known() || !there.File()) timesKnown.contentsWritten = true;
                WalkFolder(w, JoinPath(relativePath, entry.name), JoinPath(destSubPath, entry.name),
                           ancestors.Below(entry.info.fileId), there, entry.info,
                           [state](WalkResult child) { MergeWalkResult(*state, child); });
            } else {
                CopyRequest request;
                request.source = sourcePath;
                request.destination = JoinPath(destFolder, entry.name);
                request.sourceInfo = entry.info;
                request.sideVariant = sideNames.VariantFor(entry.name);
                if (pairing.DestinationKnown())
                    request.destinationState = destination->StateFor(paired.twin, entry.name, request.sideVariant);
                request.bytesCopied = w.sinks.bytesCopied;
                const std::string display = ToDisplayPath(sourcePath);
                const bool unchanged = UnchangedAsListed(request, w.options);
                ++(unchanged ? w.filesUnchanged : w.filesCopied);
                if (unchanged) {
                    // Nothing to ask either side, so no worker is woken for it.
                    if (w.sinks.progress) w.sinks.progress->BeginFile(display, entry.info.size);
                    w.pipeline.Then([&w, state, display] {
                        FileCopied(w, *state, display, CopyRequest{}, CopySkipped);
                    });
                } else {
                    // A preview tells new files from changed ones; what the folder's listing
                    // did not say is looked up (a preview writes nothing, so it may ask).
                    PreviewKind preview = PreviewKind::None;
                    if (w.options.preview) {
                        platform::FileInfo there;
                        const bool exists = request.destinationState.Known()
                                                ? request.destinationState.File().has_value()
                                                : files.GetInfo(request.destination, there) == platform::kSuccess;
                        preview = exists ? PreviewKind::Changed : PreviewKind::New;
                    }
                    // A copy writes into the folder, a failed one too (its temporary file).
                    timesKnown.contentsWritten = true;
                    w.pipeline.Copy(std::move(request), display, w.options,
                                    [&w, state, display, preview](const CopyRequest& done, CopyResult result) {
                                        FileCopied(w, *state, display, done, result, preview);
                                    });
                }
            }
        }
        if (StopRequested(w.sinks.stopEvent, w.sinks.cancelRequested)) {
            MergeWalkResult(*state, WalkCancelled);
            break;
        }
    }
    listing.reset();

    // Removals come once the folder's own entries are dealt with, and never after a
    // listing of either side that was not whole or a stop.
    std::optional<ErrorNote> mirrorNote;
    if (w.mirror && pairing.SourceWhole() && *state != WalkCancelled && !ensured.created) {
        if (!destination || !destination->Known()) {
            MergeWalkResult(*state, WalkFailure);
            *w.sinks.differencesFound = 1;
            mirrorNote = Failure(FailedPart::Removal, IDS_REASON_LISTING_ENDED);
        } else if (walkRoot && sourceEntries == 0 && HoldsMirroredEntries(*w.mirror, relativePath, *destination)) {
            // An empty share over a full destination is far more often a volume that is
            // not mounted than a share whose users deleted everything.
            MergeWalkResult(*state, WalkFailure);
            *w.sinks.differencesFound = 1;
            mirrorNote = Failure(FailedPart::Removal, IDS_REASON_EMPTY_SOURCE);
        } else {
            const int64_t removedBefore = w.mirror->budget.made;
            MergeWalkResult(*state, RemoveWhatTheSourceLacks(*w.mirror, destFolder, relativePath, pairing.OnlyAtDestination()));
            if (w.mirror->budget.made != removedBefore) timesKnown.contentsWritten = true;
        }
    }

    w.pipeline.Then([&w, state, sourceDisplay, aclEntriesDropped, securityFailed, folderFailure, mirrorNote,
                     sourceFolder, destFolder, timesKnown, finished = std::move(finished)] {
        const std::optional<ErrorNote> timesFailure =
            SettleFolderTimes(w, *state, sourceFolder, destFolder, timesKnown);
        if (*state == WalkSuccess)
            w.sinks.log.LogItem(CategoryFolder, StatusDone, ItemPathWithAclDetail(sourceDisplay, aclEntriesDropped),
                                "");
        else if (*state != WalkCancelled)
            w.sinks.log.LogItem(CategoryFolder, StatusError, sourceDisplay,
                                securityFailed ? LoadString(IDS_ITEM_ERROR_ACL) : "",
                                securityFailed ? AclFailure(folderFailure)
                                : mirrorNote   ? *mirrorNote
                                : timesFailure ? *timesFailure
                                               : Failure(FailedPart::Folder, IDS_REASON_CONTENTS_FAILED));
        finished(*state);
    });
}

}  // namespace

WalkResult WalkTree(const CopyOptions& options, const CShare& share, const std::string& relativePath,
             const std::string& destSubPath, const WalkSinks& sinks) {
    CopyPipeline* pipeline = sinks.pipeline;
    std::optional<CopyPipeline> ownPipeline;
    if (!pipeline) pipeline = &ownPipeline.emplace(1, sinks.cancelRequested, sinks.progress);
    Walk walk{options, share, sinks, *pipeline};
    RemovalBudget unlimited;
    std::optional<MirrorSinks> mirror;
    if (options.mirror) {
        mirror.emplace(MirrorSinks{
            .pipeline = *pipeline,
            .log = sinks.log,
            .progress = sinks.progress,
            .differencesFound = sinks.differencesFound,
            .budget = sinks.removals ? *sinks.removals : unlimited,
            .preview = options.preview,
            .stopRequested = [&sinks] { return StopRequested(sinks.stopEvent, sinks.cancelRequested); },
            .excluded = [&options](const std::string& folder, const std::string& name) {
                return options.Excludes(folder, name);
            }});
        walk.mirror = &*mirror;
    }

    WalkResult result = WalkSuccess;
    WalkFolder(walk, relativePath, destSubPath, {}, {}, std::nullopt, [&result](WalkResult state) { result = state; });
    pipeline->Finish();
    return result;
}

}  // namespace velunor
