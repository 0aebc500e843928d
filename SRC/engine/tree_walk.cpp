/*
 * Copies one source folder, and by recursion all below it, into the destination and logs the
 * outcome of what it handles. EnsureDestFolder makes the destination folder ready first; then each
 * listed entry is refused, walked into or handed to CopyOneFile. A folder's own item is logged
 * after its contents, because its result depends on theirs. All levels share the stop event, the
 * cancel flag and `differencesFound`, which is set to 1 here and never cleared. What a level
 * returns is folded into the `state` of the level above.
 */
#include "engine/tree_walk.h"

#include "engine/destination_listing.h"
#include "engine/file_copy.h"
#include "engine/path_forms.h"
#include "engine/security_copy.h"
#include "log/log_vocabulary.h"
#include "platform/services.h"
#include "res/strings.h"

namespace velunor {

namespace {

constexpr const char* kLocalTargetSystem = "localhost";

// The zero wait polls, so the walk is not held up. The flag is only read here, never set, and must
// not be null.
bool StopRequested(platform::Event& stopEvent, CancelFlag* cancelRequested) {
    // Test the event first: it is auto-reset, and the flag keeps the stop visible
    // to the levels above once the event has been consumed.
    bool signalled = stopEvent.Wait(0);
    return signalled || cancelRequested->load() != 0;
}

void PostFileDone(platform::MessageTarget* window) {
    if (window) window->post(platform::WM_COPY_FILE_DONE, 0, 0);
}

// A path whose information cannot be read counts as no link, so a destination folder that does not
// exist yet goes on to be created.
bool IsLink(const std::string& path) {
    platform::FileInfo info;
    return platform::Files().GetInfo(path, info) == platform::kSuccess &&
           (info.attributes & platform::kAttrReparsePoint) != 0;
}

// Why a source entry is not taken: kept apart from the copy so that every such
// entry is logged as an error of its category and nothing is written for it.
enum class Refusal { None, UnsafeName, NameTaken, Link, Loop };

Refusal RefuseEntry(const platform::DirEntry& entry, FolderNames& names, const FolderAncestry& ancestry) {
    // Never followed: such a name could write outside the destination.
    if (!IsSafeEntryName(entry.name)) return Refusal::UnsafeName;
    // A later twin ("Case.txt" after "case.txt") would overwrite the first one's copy.
    if (!names.FirstOfItsName(entry.name)) return Refusal::NameTaken;
    // Files are done here, even one with the reparse attribute: the two tests below are for
    // folders alone.
    if (!entry.IsDirectory()) return Refusal::None;
    if (entry.info.attributes & platform::kAttrReparsePoint) return Refusal::Link;
    // A folder that is its own ancestor would send the recursion round without end.
    if (ancestry.Contains(entry.info.fileId)) return Refusal::Loop;
    return Refusal::None;
}

}  // namespace

std::string ItemPathWithAclDetail(const std::string& displayPath, size_t aclEntriesDropped) {
    if (aclEntriesDropped == 0) return displayPath;
    std::string detail = LoadString(IDS_ITEM_DETAIL_ACL_DROPPED);
    // The 2 is the length of "%d". A text holding "(%d)" and a count of 3 give "(3)" after the
    // path; a text without the mark is appended as it stands.
    if (auto at = detail.find("%d"); at != std::string::npos) detail.replace(at, 2, std::to_string(aclEntriesDropped));
    return displayPath + detail;
}

// A new folder gets the source's descriptor whenever `copyAcl` is set, an existing one only when
// `forceFullCopy` is set too. With copyAcl 1 and forceFullCopy 0, an existing folder is therefore
// left as it is and the result is Ready. Rewriting the descriptor of an existing folder does not
// count as a difference unless it fails.
EnsureFolderResult EnsureDestFolder(const std::string& sourceFolder, const std::string& destFolder,
                                    const std::string& destHost, int32_t copyAcl,
                                    int32_t forceFullCopy, int32_t* differencesFound,
                                    size_t* aclEntriesDropped) {
    auto& files = platform::Files();
    const std::string targetSystem = destHost.empty() ? kLocalTargetSystem : destHost;
    bool applySecurity = false;
    if (files.Exists(destFolder)) {
        applySecurity = copyAcl != 0 && forceFullCopy != 0;
    } else {
        platform::ErrorCode created = files.CreateFolder(destFolder);
        *differencesFound = 1;
        // Returned before any security is applied, as there is no folder to carry it.
        if (created != platform::kSuccess) return EnsureFolderResult::FolderFailure;
        applySecurity = copyAcl != 0;
    }
    if (applySecurity && !ApplySourceSecurity(sourceFolder, destFolder, targetSystem, aclEntriesDropped)) {
        *differencesFound = 1;
        return EnsureFolderResult::SecurityFailure;
    }
    return EnsureFolderResult::Ready;
}

// `relativePath` and `destSubPath` grow by the same "\name" at each level, so both sides stay in
// step: from "" and "" the folder "a" is walked with "\a" and "\a". `ancestors` is null for the
// top call alone; the recursion passes its own. `window` and `progress` may be null,
// `cancelRequested` and `differencesFound` may not.
int WalkTree(const CShare& share, const std::string& relativePath, const std::string& destHost,
             const std::string& destRoot, const std::string& destSubPath, int32_t forceFullCopy,
             int32_t copyAcl, platform::Event& stopEvent, CancelFlag* cancelRequested,
             int32_t* differencesFound, platform::MessageTarget* window, LogFile& log,
             std::atomic<uint64_t>* bytesCopied, CopyProgress* progress, const FolderAncestry* ancestors) {
    auto& files = platform::Files();
    const std::string sourceFolder = share.GetExtendedRemoteName() + relativePath;
    const std::string destFolder = ToExtendedPath(destRoot) + destSubPath;
    const std::string sourceDisplay = ToDisplayPath(sourceFolder);

    // Below the destination root the user chose, a link is never written through.
    if (!destSubPath.empty() && IsLink(destFolder)) {
        *differencesFound = 1;
        log.LogItem(CategoryFolder, StatusError, sourceDisplay, "");
        return WalkFailure;
    }
    // Declared outside the block because `ancestors` points to it for the rest of the call.
    FolderAncestry top;
    if (!ancestors) {
        platform::FileInfo rootInfo;
        // If the root's id cannot be read the walk still goes on, with an ancestry that lacks the
        // root.
        if (files.GetInfo(sourceFolder, rootInfo) == platform::kSuccess) top = top.Below(rootInfo.fileId);
        ancestors = &top;
    }

    // A folder whose descriptor could not be written exists all the same: its
    // contents are copied, and its own item says "エラー (ACL)" after them.
    bool securityFailed = false;
    // Starts at zero because EnsureDestFolder leaves it alone when no security is applied.
    size_t aclEntriesDropped = 0;
    switch (EnsureDestFolder(sourceFolder, destFolder, destHost, copyAcl, forceFullCopy, differencesFound,
                             &aclEntriesDropped)) {
        case EnsureFolderResult::SecurityFailure:
            securityFailed = true;
            break;
        case EnsureFolderResult::FolderFailure:
            log.LogItem(CategoryFolder, StatusError, sourceDisplay, "");
            return WalkFailure;
        case EnsureFolderResult::Ready:
            break;
    }

    platform::ErrorCode error = platform::kSuccess;
    // Opened only once the destination folder is ready, so a source folder that cannot be listed
    // still has its folder at the destination.
    auto listing = files.OpenListing(sourceFolder, error);
    if (!listing) {
        *differencesFound = 1;
        log.LogItem(CategoryFolder, StatusError, sourceDisplay,
                    error == platform::kAccessDenied ? LoadString(IDS_ITEM_ERROR_ACCESS) : "");
        return WalkFailure;
    }

    // A failed descriptor fails the folder from the start, however well its contents are copied.
    int state = securityFailed ? WalkFailure : WalkSuccess;
    // The destination's rule decides which names clash: "A.txt" and "a.txt" are twins only where
    // it ignores case.
    FolderNames names(files.NamesIgnoreCase(destFolder));
    // Sizes and times of what the destination folder holds, for every file's
    // copy decision at once; not needed when every file is copied anyway.
    std::optional<DestinationListing> destination;
    if (forceFullCopy == 0) destination.emplace(destFolder);
    platform::DirEntry entry;
    for (;;) {
        error = listing->Next(entry);
        if (error != platform::kSuccess) {
            // Running out of entries is the normal end. With another error the rest of the folder
            // is unknown, so the folder fails, though what was copied before stays.
            if (error != platform::kNoMoreFiles) {
                state = WalkFailure;
                *differencesFound = 1;
            }
            break;
        }
        if (entry.name != "." && entry.name != "..") {
            const std::string sourcePath = sourceFolder + "\\" + entry.name;
            if (RefuseEntry(entry, names, *ancestors) != Refusal::None) {
                state = WalkFailure;
                *differencesFound = 1;
                log.LogItem(entry.IsDirectory() ? CategoryFolder : CategoryFile, StatusError,
                            ToDisplayPath(sourcePath), "");
                // A refused file never had a BeginFile, but its end is still announced, so whoever
                // counts files by these signals gets one for it too.
                if (!entry.IsDirectory()) {
                    if (progress) progress->EndFile(CopyError);
                    PostFileDone(window);
                }
            } else if (entry.IsDirectory()) {
                // Lives in this frame until the recursive call returns, which is as long as the
                // child uses the pointer to it.
                const FolderAncestry below = ancestors->Below(entry.info.fileId);
                int child = WalkTree(share, relativePath + "\\" + entry.name, destHost, destRoot,
                                     destSubPath + "\\" + entry.name, forceFullCopy, copyAcl, stopEvent,
                                     cancelRequested, differencesFound, window, log, bytesCopied, progress,
                                     &below);
                // Success never overwrites an earlier result: children giving success, failure,
                // success leave the folder failed.
                if (child != WalkSuccess) state = child;
            } else {
                CopyRequest request;
                request.source = sourcePath;
                request.destination = destFolder + "\\" + entry.name;
                request.sourceInfo = entry.info;
                // Only a listing that is known may speak for the file; otherwise the request goes
                // out without the destination's details.
                if (destination && destination->Known()) {
                    request.destinationSeen = true;
                    request.destinationInfo = destination->Find(entry.name);
                }
                request.bytesCopied = bytesCopied;
                if (progress) progress->BeginFile(ToDisplayPath(sourcePath), entry.info.size);
                int result = CopyOneFile(request, cancelRequested, forceFullCopy, copyAcl, destHost);
                if (progress) progress->EndFile(result);
                const std::string display = ToDisplayPath(sourcePath);
                switch (result) {
                    case CopyDone:
                        *differencesFound = 1;
                        log.LogItem(CategoryFile, StatusDone, ItemPathWithAclDetail(display, request.aclEntriesDropped),
                                    "");
                        break;
                    // A skipped file already matches, so this outcome leaves `differencesFound`
                    // alone.
                    case CopySkipped:
                        log.LogItem(CategoryFile, StatusSkipped, display, "");
                        break;
                    // A file cut short gets no item in the log. The loop is left by the stop test
                    // below, not from here.
                    case CopyCancelled:
                        state = WalkCancelled;
                        break;
                    case CopyEncryptionError:
                        state = WalkFailure;
                        *differencesFound = 1;
                        log.LogItem(CategoryFile, StatusError, display, LoadString(IDS_ITEM_ERROR_ENCRYPTED));
                        break;
                    case CopyAclError:
                        state = WalkFailure;
                        *differencesFound = 1;
                        log.LogItem(CategoryFile, StatusError, display, LoadString(IDS_ITEM_ERROR_ACL));
                        break;
                    default:
                        state = WalkFailure;
                        *differencesFound = 1;
                        log.LogItem(CategoryFile, StatusError, display, "");
                        break;
                }
                PostFileDone(window);
            }
        }
        // Tested after each entry, the last included, so a stop that arrives during the last file
        // still makes the folder cancelled.
        if (StopRequested(stopEvent, cancelRequested)) {
            state = WalkCancelled;
            break;
        }
    }
    listing.reset();

    // A cancelled folder gets no item at all. For a failed one the ACL text is shown whenever its
    // descriptor failed, even if entries below failed as well.
    if (state == WalkSuccess)
        log.LogItem(CategoryFolder, StatusDone, ItemPathWithAclDetail(sourceDisplay, aclEntriesDropped), "");
    else if (state != WalkCancelled)
        log.LogItem(CategoryFolder, StatusError, sourceDisplay, securityFailed ? LoadString(IDS_ITEM_ERROR_ACL) : "");
    return state;
}

}  // namespace velunor
