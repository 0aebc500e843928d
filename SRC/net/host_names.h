#pragma once
// Host texts as they appear in UNC names, and when two host texts name one host.
#include <string>

namespace velunor {

// The resolver's numeric text of the first IPv6 stream address for port 445
// that `host` resolves to; the empty text when it does not resolve.
std::string GetNumericAddress(const std::string& host);

// The ".ipv6-literal.net" name of an IPv6 literal: ":" becomes "-", "%" becomes "s".
// The empty text stays empty.
std::string ToIpv6LiteralName(const std::string& host);

// The host text to write into a UNC name: the literal name when `host` is exactly
// the resolver's own numeric print of an IPv6 address, otherwise `host` unchanged.
std::string UncHostName(const std::string& host);

// Two host texts name the same host only when they are identical, byte for byte.
bool IsSameHost(const std::string& a, const std::string& b);

}  // namespace velunor
