#pragma once
// Checks that a typed host text looks like a host before its shares are listed.
// Nothing here touches the network. Texts are UTF-8; lengths count UTF-16 code
// units, as the texts are measured in the dialogs.
#include <string>

namespace velunor {

// True when any of the four forms below accepts `text`, tried in this order.
bool IsValidHostString(const std::string& text);

// Four dot-separated decimal parts, each 0 to 255 as a C "strtol" reads them.
bool IsIpv4Form(const std::string& text);
// 2 to 39 code units holding at least two colons.
bool IsIpv6Form(const std::string& text);
// Up to 15 code units, no character of "\/:*?'<>|", no leading ".", not a reserved word.
bool IsNetBiosName(const std::string& text);
// 2 to 255 code units, no character of ",~:!@#$%^&'(){}_ ", a letter or digit first,
// neither "-" nor "." last.
bool IsDnsHostName(const std::string& text);

}  // namespace velunor
