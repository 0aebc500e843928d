#pragma once
// Host texts, judged in one place for both front ends: whether a typed text looks
// like a host, whether the network client can take it, and how it is written in
// a UNC name. Nothing here touches the network, and nothing asks the resolver to
// look a name up. Texts are UTF-8; lengths count UTF-16 code units, as the texts
// are measured in the dialogs.
#include <string>

namespace velunor {

// True for a text that both front ends take as a host: one of the forms below, and
// one that the network client can reach.
bool IsAcceptedHostText(const std::string& text);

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

// An IPv6 address as inet_pton reads it, with an optional zone made of letters and
// digits ("%eth0", "%4").
bool IsIpv6Literal(const std::string& host);

// The ".ipv6-literal.net" name of an IPv6 literal: ":" becomes "-", "%" becomes "s".
// The empty text stays empty.
std::string ToIpv6LiteralName(const std::string& host);

// The host text as the network client takes it: an IPv6 literal ("::1", "fe80::1%eth0",
// also in brackets) in its ".ipv6-literal.net" form, which needs no colon; any other text
// unchanged.
std::string ListingHostName(const std::string& host);

// False for a host text that no listing could reach because it cannot name a host in a
// share path (such as "a@b" or "a:b:c"); such a text is refused before any network call.
bool IsListableHost(const std::string& host);

// The host text to write into a UNC name: the literal name when `host` is exactly
// the resolver's own numeric print of an IPv6 address, otherwise `host` unchanged.
// Only numeric texts are read; a name is never looked up.
std::string UncHostName(const std::string& host);

}  // namespace velunor
