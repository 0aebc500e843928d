#pragma once
// The two forms of a path: extended-length for every file-system call, and the
// ordinary form that the log shows.
#include <string>

namespace velunor {

// "D:\data" -> "\\?\D:\data"; "\\host\share" -> "\\?\UNC\host\share"; a root
// already in extended form, and the empty root, stay as they are.
std::string ToExtendedPath(const std::string& root);

// "\\?\UNC\host\share\a" -> "\\host\share\a"; "\\?\D:\a" -> "D:\a"; others unchanged.
std::string ToDisplayPath(const std::string& path);

// `parent` + "\" + `name`, both as they are: an empty parent gives "\name" (the
// walk's relative paths start so) and a parent's own trailing "\" is kept, as
// the logs have always shown such paths.
std::string JoinPath(const std::string& parent, const std::string& name);

// True for a name a server may hand out as one entry of a folder. Names that
// would leave the folder ("/", "\", NUL, "." or "..") are refused, so no server
// can make a path point outside the destination.
bool IsSafeEntryName(const std::string& name);

}  // namespace velunor
