/*
 * Turns a failure into the ErrorNote the log shows: a word for the part that failed and a sentence
 * for the reason. The public functions choose the part, and sometimes override it because of the
 * code. Most then get the sentence from ReasonFor and join the two in Note. Both halves are loaded
 * as text when the note is made, so a note keeps neither the code nor the enum value.
 */
#include "engine/copy/failure_reasons.h"

#include <string>

#include "res/strings.h"

namespace velunor {

namespace {

using namespace platform;

int PartWordId(FailedPart part) {
    switch (part) {
        case FailedPart::Data: return IDS_PART_DATA;
        case FailedPart::Folder: return IDS_PART_FOLDER;
        case FailedPart::Acl: return IDS_PART_ACL;
        case FailedPart::Name: return IDS_PART_NAME;
        case FailedPart::Link: return IDS_PART_LINK;
        case FailedPart::Changed: return IDS_PART_CHANGED;
        case FailedPart::Stalled: return IDS_PART_STALLED;
        case FailedPart::Removal: return IDS_PART_REMOVAL;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler that
    // checks enum switches can point out a part added without a word.
    return IDS_PART_DATA;
}

std::string ReasonFor(ErrorCode code) {
    // 0 stands for "no reason named", so each string number assigned below must be non-zero.
    int id = 0;
    switch (code) {
        case kAccessDenied: id = IDS_REASON_ACCESS_DENIED; break;
        case kInvalidName: id = IDS_REASON_INVALID_NAME; break;
        case kPathTooLong: id = IDS_REASON_PATH_TOO_LONG; break;
        case kDiskFull: id = IDS_REASON_DISK_FULL; break;
        case kSourceChanged: id = IDS_REASON_CHANGED; break;
        case kStalled: id = IDS_REASON_STALLED; break;
        case kFileNotFound:
        case kPathNotFound: id = IDS_REASON_NOT_FOUND; break;
        case kEncryptionFailed: id = IDS_REASON_ENCRYPTED; break;
        case kBadNetPath:
        case kConnectionRefused: id = IDS_REASON_NETWORK; break;
        case kConnectionLost: id = IDS_REASON_CONNECTION_LOST; break;
        case kSharingViolation: id = IDS_REASON_IN_USE; break;
        case kFileExists: id = IDS_REASON_EXISTS; break;
        case kInvalidPassword: id = IDS_REASON_PASSWORD; break;
        case kLogonFailure: id = IDS_REASON_LOGON; break;
        case kSessionCredentialConflict: id = IDS_REASON_CREDENTIAL_CONFLICT; break;
        case kRequestAborted: id = IDS_REASON_ABORTED; break;
        case kServerNotFound: id = IDS_REASON_SERVER_NOT_FOUND; break;
        case kNoSuchConnection: id = IDS_REASON_NO_CONNECTION; break;
        case kSmb1Only: id = IDS_REASON_SMB1_ONLY; break;
        case kFolderTimesRefused: id = IDS_REASON_FOLDER_TIMES_REFUSED; break;
        case kNoMoreFiles: id = IDS_REASON_LISTING_ENDED; break;
        // UpdateSecurityOnly reports this code when the source descriptor cannot be prepared.
        // Without its own case it would be shown as a bare number.
        case kGenericFailure: id = IDS_REASON_UNKNOWN; break;
        case kDirNotEmpty: id = IDS_REASON_NOT_EMPTY; break;
        default: break;
    }
    if (id != 0) return LoadString(id);
    // A code no reason names is still shown, so that it can be looked up.
    return FormatString(IDS_REASON_OTHER, std::to_string(code));
}

ErrorNote Note(FailedPart part, std::string reason) { return {LoadString(PartWordId(part)), std::move(reason)}; }

// Gives 0 for an unknown step, which WithStep takes as a sign to leave the part's word without
// brackets.
int StepWordId(CopyStep step) {
    switch (step) {
        case CopyStep::Read: return IDS_STEP_READ;
        case CopyStep::Create: return IDS_STEP_CREATE;
        case CopyStep::Write: return IDS_STEP_WRITE;
        case CopyStep::Rename: return IDS_STEP_RENAME;
        case CopyStep::Times: return IDS_STEP_TIMES;
        case CopyStep::Leftover: return IDS_STEP_LEFTOVER;
        case CopyStep::Unknown: break;
    }
    return 0;
}

// The part's own word stays first, so a filter or a search on it still finds
// every such line; the step follows in brackets.
std::string WithStep(const std::string& part, CopyStep step) {
    const int stepId = StepWordId(step);
    if (stepId == 0) return part;
    return FormatString(IDS_PART_WITH_STEP, part, LoadString(stepId));
}

}  // namespace

// The first three checks return before the step is added, so it shows only beside the data word.
// kDiskFull at Write gives the data word with the write step in brackets, while kStalled at Write
// gives the stalled word alone.
ErrorNote DataFailure(ErrorCode code, CopyStep step) {
    if (code == kSourceChanged) return Note(FailedPart::Changed, ReasonFor(code));
    if (code == kStalled) return Note(FailedPart::Stalled, ReasonFor(code));
    if (code == kInvalidName || code == kPathTooLong) return Note(FailedPart::Name, ReasonFor(code));
    ErrorNote note = Note(FailedPart::Data, ReasonFor(code));
    note.part = WithStep(note.part, step);
    return note;
}

ErrorNote FolderFailure(ErrorCode code) {
    // The same two codes as in DataFailure, so a bad or overlong name is logged under one part for
    // files and folders alike.
    if (code == kInvalidName || code == kPathTooLong) return Note(FailedPart::Name, ReasonFor(code));
    return Note(FailedPart::Folder, ReasonFor(code));
}

// Name codes are not diverted here: a kPathTooLong during a removal still counts as a removal.
ErrorNote RemovalFailure(ErrorCode code) { return Note(FailedPart::Removal, ReasonFor(code)); }

// No platform call failed here, so the reason is built from the limit itself instead of a code.
ErrorNote RemovalLimitReached(int64_t limit) {
    return Note(FailedPart::Removal, FormatString(IDS_REASON_REMOVAL_LIMIT, std::to_string(limit)));
}

// Formats the brackets itself because WithStep takes a CopyStep, and this step's word is not among
// those StepWordId returns.
ErrorNote FolderTimesFailure(ErrorCode code) {
    ErrorNote note = Note(FailedPart::Folder, ReasonFor(code));
    note.part = FormatString(IDS_PART_WITH_STEP, note.part, LoadString(IDS_STEP_FOLDER_TIMES));
    return note;
}

ErrorNote AclFailure(ErrorCode code) {
    // Setting an owner other than oneself is what an ordinary account is refused.
    if (code == kAccessDenied) return Note(FailedPart::Acl, LoadString(IDS_REASON_OWNER_REFUSED));
    return Note(FailedPart::Acl, ReasonFor(code));
}

// The reason is loaded without filling in arguments, so a string that expects one, such as
// IDS_REASON_OTHER, does not fit here.
ErrorNote Failure(FailedPart part, int reasonId) { return Note(part, LoadString(reasonId)); }

}  // namespace velunor
