#pragma once
// The WS-Discovery and WS-Transfer messages that host discovery exchanges with
// the hosts of the local network: Probe, Resolve and metadata Get, and the
// readers of their answers.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velunor {

// "urn:uuid:" followed by a fresh random (version 4) UUID.
std::string NewWsdMessageId();

// A multicast Probe for devices (the type Windows asks for, which SMB hosts answer).
std::string BuildWsdProbe(const std::string& messageId);

// A multicast Resolve for the endpoint `endpointAddress` (its "urn:uuid:..." name).
std::string BuildWsdResolve(const std::string& messageId, const std::string& endpointAddress);

// The body of the HTTP POST that asks the endpoint for its metadata.
std::string BuildWsdMetadataGet(const std::string& messageId, const std::string& endpointAddress);

// One endpoint that answered a Probe or a Resolve.
struct WsdMatch {
    std::string endpointAddress;      // "urn:uuid:..."
    std::vector<std::string> types;   // qualified type names, as the endpoint wrote them
    std::vector<std::string> xAddrs;  // transport addresses; empty: a Resolve is needed
};

// Whether the match may describe a computer: it names no types, or one of
// them is "Computer" (the type SMB hosts announce besides "Device").
bool WsdMatchMayBeComputer(const WsdMatch& match);

// An answer to one of our multicast messages.
struct WsdAnswer {
    bool resolve = false;          // ResolveMatches; otherwise ProbeMatches
    std::string relatesTo;         // the MessageID it answers
    std::vector<WsdMatch> matches;
};

// False for anything but a well-formed ProbeMatches or ResolveMatches envelope.
bool ParseWsdAnswer(std::string_view datagram, WsdAnswer& out);

// The matches of a ProbeMatches (or ResolveMatches) datagram that answers the
// message `relatesTo`; empty for anything else, including answers to other clients.
std::vector<WsdMatch> ParseWsdProbeMatches(std::string_view datagram, const std::string& relatesTo);
std::vector<WsdMatch> ParseWsdResolveMatches(std::string_view datagram, const std::string& relatesTo);

// What a host's metadata says about it: "Computer" holds "NAME/Workgroup:GROUP",
// "NAME/Domain:DOMAIN" or "NAME/NotJoined".
struct WsdComputer {
    std::string name;
    std::string container;  // workgroup or domain; the text after "/" otherwise
};

// Longer names than this are refused rather than shown.
inline constexpr std::size_t kMaxWsdNameBytes = 255;

// Both texts hold only what prints (PrintableText). False when the metadata
// names no computer, or a name that is empty once cleaned, or too long.
bool ParseWsdComputer(std::string_view metadata, WsdComputer& out);

}  // namespace velunor
