#pragma once
// Platform error codes in the numbering the engine tests, mapped once from errno.
#include <cstdint>

namespace velunor::platform {

using ErrorCode = uint32_t;

inline constexpr ErrorCode kSuccess = 0;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kNoMoreFiles = 18;
inline constexpr ErrorCode kGenericFailure = 31;  // any failure no caller tells apart
// Another open of the file does not allow what was asked (a delete, say).
inline constexpr ErrorCode kSharingViolation = 32;
inline constexpr ErrorCode kFileExists = 80;
inline constexpr ErrorCode kDirNotEmpty = 145;
inline constexpr ErrorCode kDiskFull = 112;
inline constexpr ErrorCode kInvalidName = 123;     // a name the target cannot hold
inline constexpr ErrorCode kPathTooLong = 206;
// A copy made no progress for the watchdog's time and was abandoned.
inline constexpr ErrorCode kStalled = 1460;
inline constexpr ErrorCode kBadNetPath = 53;       // host unreachable / network path not found
// The host answered and turned the connection away: nothing listens on its SMB
// port. Told apart from kBadNetPath because it sends the user elsewhere.
inline constexpr ErrorCode kConnectionRefused = 1225;
// An established connection went away under a request (reset, server restarted).
inline constexpr ErrorCode kConnectionLost = 64;
inline constexpr ErrorCode kInvalidPassword = 86;
inline constexpr ErrorCode kSessionCredentialConflict = 1219;
inline constexpr ErrorCode kLogonFailure = 1326;
inline constexpr ErrorCode kRequestAborted = 1235;
// The source changed while it was copied (size or last-write time differ from
// what was listed), so the copy was thrown away.
inline constexpr ErrorCode kSourceChanged = 1006;
inline constexpr ErrorCode kServerNotFound = 2103;
inline constexpr ErrorCode kNoSuchConnection = 2250;
inline constexpr ErrorCode kEncryptionFailed = 6000;
// The host speaks only SMB1 (NT1) and SMB1 was not allowed for it. No platform code
// names this case: the number has the application bit (29) of the platform's codes set.
inline constexpr ErrorCode kSmb1Only = 0x20000001;

// Maps an errno value (from POSIX or libsmbclient) to the code above; 0 maps to
// kGenericFailure because a failed call that leaves errno 0 still failed.
ErrorCode ErrorFromErrno(int err);

// True for the failures that end when the connection can be set up again: the
// host is unreachable or refuses for now (a restarting server), or a connection in
// use went away.
bool IsConnectionFailure(ErrorCode code);

}  // namespace velunor::platform
