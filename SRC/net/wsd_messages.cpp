/*
 * Builds the SOAP messages of host discovery and reads their answers. The three Build functions
 * share Envelope, which wraps a body in the common header. In the other direction, ParseWsdAnswer
 * turns a datagram into matches through XmlDocument, and the ProbeMatches and ResolveMatches
 * readers narrow that to one kind and one MessageID. ParseWsdComputer reads the reply to the
 * metadata Get. The parsers compare namespace URIs, not prefixes, so a host may choose its own
 * prefixes.
 */
#include "net/wsd_messages.h"

#include <cstdio>
#include <random>
#include <sstream>

#include "net/display_text.h"
#include "net/xml_document.h"

namespace velunor {
namespace {

// The To of Probe and Resolve, which address nobody in particular; a metadata Get carries the
// endpoint's own address instead.
constexpr const char* kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
// Also the stem of the Action URIs, both those sent and those expected in answers.
constexpr const char* kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* kSoapNs = "http://www.w3.org/2003/05/soap-envelope";
constexpr const char* kAddressingNs = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
constexpr const char* kPubNs = "http://schemas.microsoft.com/windows/pub/2005/07";
constexpr const char* kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

// Endpoint addresses come from the network and are written back into requests, so markup in them
// must become plain text: "a<b" turns into "a&lt;b".
std::string XmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

// Escapes only `to` and `messageId`. The action, the extra header and the body go in as they are,
// so a caller must escape any outside text it puts there, as BuildWsdResolve does.
std::string Envelope(const std::string& to, const std::string& action, const std::string& messageId,
                     const std::string& extraHeader, const std::string& body) {
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    xml += "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"";
    xml += " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"";
    xml += " xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"";
    // No element uses this prefix, but the Probe's Types text "wsdp:Device" is a qualified name
    // and means nothing unless the prefix is declared.
    xml += " xmlns:wsdp=\"http://schemas.xmlsoap.org/ws/2006/02/devprof\">";
    xml += "<soap:Header>";
    xml += "<wsa:To>" + XmlEscape(to) + "</wsa:To>";
    xml += "<wsa:Action>" + action + "</wsa:Action>";
    xml += "<wsa:MessageID>" + XmlEscape(messageId) + "</wsa:MessageID>";
    xml += extraHeader;
    xml += "</soap:Header>";
    xml += "<soap:Body>" + body + "</soap:Body>";
    xml += "</soap:Envelope>";
    return xml;
}

// Splits at any run of white space, line breaks included; empty or blank text gives an empty list.
std::vector<std::string> SplitSpaces(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (in >> part) parts.push_back(part);
    return parts;
}

// The matches of one ProbeMatches or ResolveMatches list.
void ReadMatches(const XmlDocument& xml, std::size_t list, const std::string& matchName, std::vector<WsdMatch>& out) {
    for (std::size_t element : xml.Children(list, kDiscoveryNs, matchName)) {
        WsdMatch match;
        // A missing element gives an index that the next lookup answers with nothing, so an
        // incomplete match ends up with empty fields and needs no checks in between.
        const std::size_t reference = xml.Child(element, kAddressingNs, "EndpointReference");
        match.endpointAddress = xml.Text(xml.Child(reference, kAddressingNs, "Address"));
        match.types = SplitSpaces(xml.Text(xml.Child(element, kDiscoveryNs, "Types")));
        match.xAddrs = SplitSpaces(xml.Text(xml.Child(element, kDiscoveryNs, "XAddrs")));
        // The address is the key under which answers are merged, so a match without one is
        // dropped; missing types or XAddrs are allowed.
        if (!match.endpointAddress.empty()) out.push_back(std::move(match));
    }
}

// Both public readers end here and differ only in the kind they accept. An empty `relatesTo`
// matches nothing.
std::vector<WsdMatch> MatchesAnswering(std::string_view datagram, const std::string& relatesTo, bool resolve) {
    WsdAnswer answer;
    if (relatesTo.empty() || !ParseWsdAnswer(datagram, answer) || answer.resolve != resolve ||
        answer.relatesTo != relatesTo) {
        return {};
    }
    return std::move(answer.matches);
}

}  // namespace

std::string NewWsdMessageId() {
    // Each thread seeds and keeps its own generator, so no lock is needed.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& v : b) v = static_cast<unsigned char>(byte(generator));
    // The version goes in the high four bits of byte 6 and the variant in the top two of byte 8:
    // 0xAB becomes 0x4B, and 0xFF becomes 0xBF.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // The text takes 45 characters and a terminator, so it fits.
    char text[64];
    std::snprintf(text, sizeof text,
                  "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
    return text;
}

std::string BuildWsdProbe(const std::string& messageId) {
    return Envelope(kDiscoveryTo, std::string(kDiscoveryNs) + "/Probe", messageId, "",
                    "<wsd:Probe><wsd:Types>wsdp:Device</wsd:Types></wsd:Probe>");
}

std::string BuildWsdResolve(const std::string& messageId, const std::string& endpointAddress) {
    return Envelope(kDiscoveryTo, std::string(kDiscoveryNs) + "/Resolve", messageId, "",
                    "<wsd:Resolve><wsa:EndpointReference><wsa:Address>" + XmlEscape(endpointAddress) +
                        "</wsa:Address></wsa:EndpointReference></wsd:Resolve>");
}

std::string BuildWsdMetadataGet(const std::string& messageId, const std::string& endpointAddress) {
    // The anonymous address asks for the answer on the same HTTP exchange, where the sender of the
    // POST reads it.
    const std::string replyTo = std::string("<wsa:ReplyTo><wsa:Address>") + kAnonymous +
                                "</wsa:Address></wsa:ReplyTo>";
    return Envelope(endpointAddress, "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get", messageId,
                    replyTo, "");
}

// Clears `out` first, but may leave it partly filled when it returns false, so it is to be read
// only on true.
bool ParseWsdAnswer(std::string_view datagram, WsdAnswer& out) {
    out = WsdAnswer{};
    XmlDocument xml;
    if (!xml.Parse(datagram)) return false;
    const std::size_t envelope = xml.Root();
    if (!xml.Is(envelope, kSoapNs, "Envelope")) return false;
    const std::size_t header = xml.Child(envelope, kSoapNs, "Header");
    const std::string action = xml.Text(xml.Child(header, kAddressingNs, "Action"));
    const std::string prefix = std::string(kDiscoveryNs) + "/";
    // The Action alone decides the kind, and with it the element names looked for below: a
    // ProbeMatches action over a ResolveMatches body yields no matches.
    if (action == prefix + "ProbeMatches") {
        out.resolve = false;
    } else if (action == prefix + "ResolveMatches") {
        out.resolve = true;
    } else {
        return false;
    }
    out.relatesTo = xml.Text(xml.Child(header, kAddressingNs, "RelatesTo"));
    const std::string kind = out.resolve ? "Resolve" : "Probe";
    const std::size_t body = xml.Child(envelope, kSoapNs, "Body");
    for (std::size_t list : xml.Children(body, kDiscoveryNs, kind + "Matches")) {
        ReadMatches(xml, list, kind + "Match", out.matches);
    }
    // An answer without RelatesTo cannot be tied to a request. An empty match list, however, is
    // still a valid answer.
    return !out.relatesTo.empty();
}

std::vector<WsdMatch> ParseWsdProbeMatches(std::string_view datagram, const std::string& relatesTo) {
    return MatchesAnswering(datagram, relatesTo, false);
}

std::vector<WsdMatch> ParseWsdResolveMatches(std::string_view datagram, const std::string& relatesTo) {
    return MatchesAnswering(datagram, relatesTo, true);
}

bool WsdMatchMayBeComputer(const WsdMatch& match) {
    if (match.types.empty()) return true;
    for (const std::string& type : match.types) {
        // The prefix is cut off, not resolved: "pub:Computer" and plain "Computer" both pass.
        const auto colon = type.rfind(':');
        if (type.substr(colon == std::string::npos ? 0 : colon + 1) == "Computer") return true;
    }
    return false;
}

bool ParseWsdComputer(std::string_view metadata, WsdComputer& out) {
    XmlDocument xml;
    if (!xml.Parse(metadata)) return false;
    // Searched at any depth, since the element lies inside nested metadata sections; the first in
    // document order counts.
    const auto found = xml.Descendants(xml.Root(), kPubNs, "Computer");
    if (found.empty()) return false;
    const std::string computer = xml.Text(found.front());
    if (computer.empty()) return false;
    const auto slash = computer.find('/');
    // "PC1/Workgroup:HOME" gives the name "PC1" and the container "HOME"; "PC1/NotJoined" gives
    // the container "NotJoined". Without a slash the whole text is the name and the container
    // stays empty.
    out.name = PrintableText(computer.substr(0, slash));
    out.container.clear();
    if (slash != std::string::npos) {
        const std::string rest = computer.substr(slash + 1);
        const auto colon = rest.find(':');
        const std::string kind = rest.substr(0, colon);
        // Only the two known kinds are cut off; other text keeps its colon and what precedes it.
        out.container = PrintableText((colon != std::string::npos && (kind == "Workgroup" || kind == "Domain"))
                                          ? rest.substr(colon + 1)
                                          : rest);
    }
    // Lengths are checked after cleaning, in bytes. An empty container is accepted, an empty name
    // is not.
    return !out.name.empty() && out.name.size() <= kMaxWsdNameBytes && out.container.size() <= kMaxWsdNameBytes;
}

}  // namespace velunor
