#include "net/wsd_messages.h"

#include <cstdio>
#include <random>
#include <sstream>

#include "net/xml_text.h"

namespace velunor {
namespace {

constexpr const char* kDiscoveryTo = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
constexpr const char* kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* kAnonymous = "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";

std::string Envelope(const std::string& to, const std::string& action, const std::string& messageId,
                     const std::string& extraHeader, const std::string& body) {
    std::string xml;
    xml += "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    xml += "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"";
    xml += " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\"";
    xml += " xmlns:wsd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"";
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

std::vector<std::string> SplitSpaces(const std::string& text) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (in >> part) parts.push_back(part);
    return parts;
}

bool ActionEndsWith(std::string_view datagram, std::string_view suffix) {
    const std::string action = XmlElementText(datagram, "Action");
    return action.size() >= suffix.size() &&
           action.compare(action.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<WsdMatch> ParseMatches(std::string_view datagram, const std::string& relatesTo,
                                   std::string_view action, std::string_view matchElement) {
    std::vector<WsdMatch> matches;
    if (relatesTo.empty() || !ActionEndsWith(datagram, action)) return matches;
    if (XmlElementText(datagram, "RelatesTo") != relatesTo) return matches;
    for (const std::string& block : XmlElementContents(datagram, matchElement)) {
        WsdMatch match;
        // The endpoint reference's Address is the first Address inside the match.
        match.endpointAddress = XmlElementText(block, "Address");
        match.types = SplitSpaces(XmlElementText(block, "Types"));
        match.xAddrs = SplitSpaces(XmlElementText(block, "XAddrs"));
        if (!match.endpointAddress.empty()) matches.push_back(std::move(match));
    }
    return matches;
}

}  // namespace

std::string NewWsdMessageId() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<unsigned> byte(0, 255);
    unsigned char b[16];
    for (auto& v : b) v = static_cast<unsigned char>(byte(generator));
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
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
    const std::string replyTo = std::string("<wsa:ReplyTo><wsa:Address>") + kAnonymous +
                                "</wsa:Address></wsa:ReplyTo>";
    return Envelope(endpointAddress, "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get", messageId,
                    replyTo, "");
}

std::vector<WsdMatch> ParseWsdProbeMatches(std::string_view datagram, const std::string& relatesTo) {
    return ParseMatches(datagram, relatesTo, "/ProbeMatches", "ProbeMatch");
}

std::vector<WsdMatch> ParseWsdResolveMatches(std::string_view datagram, const std::string& relatesTo) {
    return ParseMatches(datagram, relatesTo, "/ResolveMatches", "ResolveMatch");
}

bool WsdMatchMayBeComputer(const WsdMatch& match) {
    if (match.types.empty()) return true;
    for (const std::string& type : match.types) {
        const auto colon = type.rfind(':');
        if (type.substr(colon == std::string::npos ? 0 : colon + 1) == "Computer") return true;
    }
    return false;
}

bool ParseWsdComputer(std::string_view metadata, WsdComputer& out) {
    const std::string computer = XmlElementText(metadata, "Computer");
    if (computer.empty()) return false;
    const auto slash = computer.find('/');
    out.name = computer.substr(0, slash);
    out.container.clear();
    if (slash != std::string::npos) {
        const std::string rest = computer.substr(slash + 1);
        const auto colon = rest.find(':');
        const std::string kind = rest.substr(0, colon);
        out.container = (colon != std::string::npos && (kind == "Workgroup" || kind == "Domain"))
                            ? rest.substr(colon + 1)
                            : rest;
    }
    return !out.name.empty();
}

}  // namespace velunor
