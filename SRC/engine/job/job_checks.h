#pragma once
// Checks made before a job starts copying, shared by both front ends.
#include <cstdint>
#include <string>

#include "net/share.h"

namespace velunor {

// The folder for temporary files, with a trailing "/" (TMPDIR, else /tmp/).
std::string TemporaryFolder();

// True when a new file can be created (and is then removed) in `folder`.
bool TestLogFolderWritable(const std::string& folder);

// What stands at a local destination folder's path.
enum class LocalFolderState { Folder, Missing, NotAFolder, Unreadable };

// Follows links, as the copy does to reach the folder; `error` gets errno for
// Unreadable.
LocalFolderState CheckLocalFolder(const std::string& path, int& error);

// True when `destRoot` holds an entry other than "." and "..", or cannot be
// listed. `share`, when given, is the destination share: it is connected for the
// listing and disconnected afterwards, since this system keeps no credentials
// outside a connection.
bool IsDestinationNonEmpty(const std::string& destRoot, CShare* share);

// Local date and time (seconds 0) as seconds since 1970-01-01 00:00:00 UTC;
// daylight saving as the zone rules say.
int64_t LocalTimeToSeconds(int year, int month, int day, int hour, int minute);

// True once the current time is past `scheduledTime` (strictly later second).
bool ScheduledTimeReached(int64_t scheduledTime);

}  // namespace velunor
