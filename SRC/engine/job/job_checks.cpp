#include "engine/job/job_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "engine/base/path_forms.h"
#include "log/log_format.h"
#include "log/log_time.h"
#include "res/strings.h"
#include "platform/services.h"

namespace velunor {

std::string TemporaryFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env && *env) ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool TestLogFolderWritable(const std::string& folder) {
    // The probe's name is as long as the longer of the run's two log names, in the
    // folder the log will use: a folder whose path leaves no room for those names
    // (PATH_MAX) is refused here instead of losing every line of the run.
    const std::string logName = LogBaseName("", LoadString(IDS_LOG_STEM), CurrentLogTime()) + "_summary.log";
    std::string pattern = TrimLogFolder(folder);
    if (!pattern.empty() && pattern != "/") pattern += '/';  // as the log joins its names
    const std::string kUnique = "XXXXXX";
    std::string probeName = "VLN";
    if (logName.size() > probeName.size() + kUnique.size())
        probeName.append(logName.size() - probeName.size() - kUnique.size(), '_');
    pattern += probeName + kUnique;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
}

LocalFolderState CheckLocalFolder(const std::string& path, int& error) {
    error = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        // A path through a file ("/srv/file/x") is as missing as a path through nothing.
        if (errno == ENOENT || errno == ENOTDIR) return LocalFolderState::Missing;
        return LocalFolderState::Unreadable;
    }
    return S_ISDIR(info.st_mode) ? LocalFolderState::Folder : LocalFolderState::NotAFolder;
}

bool IsDestinationNonEmpty(const std::string& destRoot, CShare* share) {
    if (share && !share->Connect(false)) return true;
    platform::ErrorCode error = platform::kSuccess;
    bool nonEmpty = false;
    auto listing = platform::Files().OpenListing(ToExtendedPath(destRoot), error);
    if (!listing) {
        nonEmpty = error != platform::kNoMoreFiles;
    } else {
        platform::DirEntry entry;
        for (;;) {
            error = listing->Next(entry);
            if (error != platform::kSuccess) {
                nonEmpty = error != platform::kNoMoreFiles;
                break;
            }
            if (entry.name != "." && entry.name != "..") {
                nonEmpty = true;
                break;
            }
        }
        listing.reset();
    }
    // The run asked about comes next: the sessions stay for it.
    if (share) share->Release();
    return nonEmpty;
}

int64_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&local));
}

bool ScheduledTimeReached(int64_t scheduledTime) {
    return static_cast<int64_t>(std::time(nullptr)) - scheduledTime > 0;
}

}  // namespace velunor
