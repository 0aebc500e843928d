#include "engine/job_checks.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "engine/path_forms.h"
#include "platform/services.h"

namespace velunor {

std::string TemporaryFolder() {
    const char* env = std::getenv("TMPDIR");
    std::string folder = (env && *env) ? env : "/tmp";
    if (folder.back() != '/') folder += '/';
    return folder;
}

bool TestLogFolderWritable(const std::string& folder) {
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '/') pattern += '/';
    pattern += "VLNXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.data());
    return true;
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
    if (share) share->Disconnect();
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
