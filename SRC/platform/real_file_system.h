#pragma once
// The file system of this machine: local POSIX paths and SMB paths behind one
// interface, chosen per path by its form (see path_map.h).
#include "platform/file_system.h"

namespace velunor::platform {

FileSystem& RealFileSystem();

// Chunk size of the copy primitive.
inline constexpr size_t kCopyChunkBytes = 4u << 20;

}  // namespace velunor::platform
