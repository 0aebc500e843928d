#pragma once
// Host texts as they appear in UNC names, and when two host texts name one host.
#include <string>
#include <vector>

namespace velunor {

// The resolver's numeric text of the first IPv6 stream address for port 445
// that `host` resolves to; the empty text when it does not resolve.
std::string GetNumericAddress(const std::string& host);

// Two host texts name the same host only when they are identical, byte for byte.
bool IsSameHost(const std::string& a, const std::string& b);

// Every address (IPv4 and IPv6, numeric text) that `host` resolves to, in the
// resolver's order, without repeats. The resolver takes every numeric form the
// SMB client does (2130706452, 0x7f000014, 127.20, ::ffff:127.0.0.20), and an
// IPv4-mapped IPv6 address is given as its IPv4 address. Empty when it does not
// resolve.
std::vector<std::string> ResolveHostAddresses(const std::string& host);

// The check before a job: the same host text on both sides, or two texts that
// resolve to a common address. A text that does not resolve is only compared
// as text.
bool NameTheSameHost(const std::string& a, const std::string& b);

}  // namespace velunor
