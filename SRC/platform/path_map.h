#pragma once
// Turns the engine's Windows-form paths into something this system can open.
#include <string>
#include <string_view>

namespace velunor::platform {

enum class PathKind { Local, Smb };

struct MappedPath {
    PathKind kind = PathKind::Local;
    std::string local;  // POSIX path (Local)
    std::string url;    // smb://host/share/rest, percent-encoded (Smb)
    std::string host;   // as written in the path, ".ipv6-literal.net" form kept (Smb)
    std::string share;  // (Smb)
};

// "\\?\UNC\host\share\rest" and "\\host\share\rest" become smb://host/share/rest
// (an empty url when the host is not usable, so every operation on it fails);
// anything else is local: a leading "\\?\" is dropped and "\" becomes "/".
MappedPath MapPath(std::string_view path);

// True for a host text that can only name a host inside an smb:// URL: letters,
// digits, ".", "-", "_" and non-ASCII letters. "@", ":", ";", "/", "?" and the like
// would let a typed or discovered name pick another server, user or option.
bool IsUsableHost(std::string_view host);

// Host text for a URL: the host unchanged ("fe80--1s4.ipv6-literal.net" too, which
// libsmbclient resolves itself); empty for a host that IsUsableHost refuses.
std::string UrlHost(std::string_view host);

// The address a ".ipv6-literal.net" name stands for: "fe80--1s4.ipv6-literal.net" ->
// "fe80::1%4"; empty for any other host text.
std::string LiteralAddress(std::string_view host);

// Percent-encodes one URL path; '/' separators stay, UTF-8 bytes are encoded.
std::string EncodeUrlPath(std::string_view path);

// Parent folder and last element of a mapped path (POSIX or URL form, '/' separated).
std::string ParentOf(const std::string& pathOrUrl);

}  // namespace velunor::platform
