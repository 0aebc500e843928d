#include "platform/error_codes.h"

#include <cerrno>

namespace velunor::platform {

namespace {
struct ErrnoMapping {
    int err;
    ErrorCode code;
};

// The one table. libsmbclient reports a refused login as EACCES (like a refused
// file), a server that turns the connection away (and, where asked by name, an
// unresolvable one: see HostFailure) as ECONNREFUSED, a sharing violation as EBUSY,
// a server that hung up (its remote disconnect) as ESHUTDOWN.
constexpr ErrnoMapping kTable[] = {
    {ENOENT, kFileNotFound},      {ENOTDIR, kPathNotFound},    {EACCES, kAccessDenied},
    {EPERM, kAccessDenied},       {EROFS, kAccessDenied},      {ECONNREFUSED, kConnectionRefused},
    {EHOSTUNREACH, kBadNetPath},  {ENETUNREACH, kBadNetPath},  {ETIMEDOUT, kBadNetPath},
    {ECONNRESET, kBadNetPath},    {EHOSTDOWN, kBadNetPath},    {ECANCELED, kRequestAborted},
    {EEXIST, kFileExists},        {ENOSPC, kDiskFull},         {EDQUOT, kDiskFull},
    {ENAMETOOLONG, kPathTooLong}, {EILSEQ, kInvalidName},
    {ECONNABORTED, kConnectionLost}, {EPIPE, kConnectionLost}, {ENOTCONN, kConnectionLost},
    {ENETRESET, kConnectionLost}, {ESHUTDOWN, kConnectionLost}, {EBUSY, kSharingViolation},
    {ENOTEMPTY, kDirNotEmpty},
};
}  // namespace

bool IsConnectionFailure(ErrorCode code) {
    return code == kBadNetPath || code == kConnectionRefused || code == kConnectionLost;
}

ErrorCode ErrorFromErrno(int err) {
    for (const auto& m : kTable) {
        if (m.err == err) return m.code;
    }
    return kGenericFailure;
}

}  // namespace velunor::platform
