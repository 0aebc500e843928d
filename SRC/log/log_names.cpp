#include "log/log_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace velunor {

namespace {

// More runs than this in one minute into one folder are not a real case; the last
// candidate is then shared as before.
constexpr int kMaxSuffix = 1000;

// Only a regular file can be an earlier run's log; a folder or a device standing at the
// name (a full disk's /dev/full) is something the writes will fail on, not a log.
bool IsLogFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Candidate(const std::string& base, int n) {
    return n == 1 ? base : base + "_" + std::to_string(n);
}

}  // namespace

std::string ClaimLogBaseName(const std::string& base) {
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string name = Candidate(base, n);
        if (IsLogFile(name + kSummaryLogSuffix) || IsLogFile(name + kErrorListSuffix)) continue;
        const std::string resultLog = name + kResultLogSuffix;
        const int fd = ::open(resultLog.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno == EEXIST && IsLogFile(resultLog)) continue;
        // Not a log of another run (a folder in the way), or no file can be made here:
        // the writes fail as they would have anyway.
        return name;
    }
    return Candidate(base, kMaxSuffix);
}

std::string ClaimLogFile(const std::string& base, const std::string& suffix) {
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const std::string path = Candidate(base, n) + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        if (errno != EEXIST) return base + suffix;
    }
    return Candidate(base, kMaxSuffix) + suffix;
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace velunor
