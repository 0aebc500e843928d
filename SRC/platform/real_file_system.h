#pragma once
// The file system of this machine: local POSIX paths and SMB paths behind one
// interface, chosen per path by its form (see path_map.h).
#include "platform/file_system.h"

namespace velunor::platform {

FileSystem& RealFileSystem();

// Largest piece the copy primitive asks for or hands over in one call: the
// watchdog hears of progress at least this often, and 1 MiB costs less system
// time than 4 MiB on a large file.
inline constexpr size_t kCopyChunkBytes = 1u << 20;

}  // namespace velunor::platform
