// Every platform code a copy can end with has words of its own in the errors file: none
// falls back to the bare 「エラーが発生しました (コード N)」.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/copy/failure_reasons.h"
#include "res/strings.h"

namespace velunor {
namespace {

using namespace platform;

TEST(FailureReasonWordsTest, EveryPlatformCodeHasItsOwnWords) {
    const ErrorCode codes[] = {kFileNotFound,      kPathNotFound,     kAccessDenied,     kNoMoreFiles,
                               kGenericFailure,    kSharingViolation, kFileExists,       kDiskFull,
                               kInvalidName,       kPathTooLong,      kStalled,          kBadNetPath,
                               kConnectionRefused, kConnectionLost,   kInvalidPassword,  kSessionCredentialConflict,
                               kLogonFailure,      kRequestAborted,   kSourceChanged,    kServerNotFound,
                               kNoSuchConnection,  kEncryptionFailed, kSmb1Only,         kDirNotEmpty,
                               kFolderTimesRefused};
    for (ErrorCode code : codes) {
        for (const ErrorNote& note : {FolderFailure(code), DataFailure(code), RemovalFailure(code)}) {
            EXPECT_FALSE(note.reason.empty()) << code;
            EXPECT_NE(note.reason, FormatString(IDS_REASON_OTHER, std::to_string(code))) << code;
        }
    }
    // A code the platform never returns still shows its number, to be looked up.
    EXPECT_EQ(FolderFailure(4242).reason, FormatString(IDS_REASON_OTHER, "4242"));
}

TEST(FailureReasonWordsTest, ASharingViolationSaysTheFileIsInUse) {
    EXPECT_EQ(DataFailure(kSharingViolation, CopyStep::Leftover).reason, LoadString(IDS_REASON_IN_USE));
    EXPECT_EQ(LoadString(IDS_REASON_IN_USE), "ほかのプログラムがファイルを使用中です");
}

}  // namespace
}  // namespace velunor
