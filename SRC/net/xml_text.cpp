#include "net/xml_text.h"

#include "platform/utf8.h"

#include <cstdint>

namespace velunor {
namespace {

bool IsNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/';
}

std::string_view LocalPart(std::string_view qualified) {
    const auto colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Position just after the closing tag "</qname>" that starts at or after `from`,
// and the position where that tag starts; npos when it is missing.
std::size_t FindClosingTag(std::string_view xml, std::string_view qname, std::size_t from,
                           std::size_t& tagStart) {
    for (std::size_t at = xml.find("</", from); at != std::string_view::npos;
         at = xml.find("</", at + 2)) {
        std::size_t p = at + 2;
        if (xml.substr(p, qname.size()) != qname) continue;
        p += qname.size();
        while (p < xml.size() && (xml[p] == ' ' || xml[p] == '\t' || xml[p] == '\r' || xml[p] == '\n')) ++p;
        if (p < xml.size() && xml[p] == '>') {
            tagStart = at;
            return p + 1;
        }
    }
    return std::string_view::npos;
}

bool DecodeReference(std::string_view ref, std::string& out) {
    if (ref == "lt") { out += '<'; return true; }
    if (ref == "gt") { out += '>'; return true; }
    if (ref == "amp") { out += '&'; return true; }
    if (ref == "quot") { out += '"'; return true; }
    if (ref == "apos") { out += '\''; return true; }
    if (ref.size() < 2 || ref[0] != '#') return false;
    const bool hex = ref[1] == 'x' || ref[1] == 'X';
    std::string_view digits = ref.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t cp = 0;
    for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return false;
        cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    platform::AppendUtf8(out, static_cast<char32_t>(cp));
    return true;
}

std::string Trim(std::string text) {
    const char* ws = " \t\r\n";
    const auto first = text.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(ws);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> XmlElementContents(std::string_view xml, std::string_view localName) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string_view::npos) {
        const std::size_t nameStart = at + 1;
        if (nameStart >= xml.size()) break;
        const char first = xml[nameStart];
        if (first == '/' || first == '?' || first == '!') {
            at = nameStart;
            continue;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < xml.size() && !IsNameEnd(xml[nameEnd])) ++nameEnd;
        const std::string_view qname = xml.substr(nameStart, nameEnd - nameStart);
        const std::size_t tagEnd = xml.find('>', nameEnd);
        if (tagEnd == std::string_view::npos) break;
        if (LocalPart(qname) != localName) {
            at = tagEnd + 1;
            continue;
        }
        if (xml[tagEnd - 1] == '/') {
            found.emplace_back();
            at = tagEnd + 1;
            continue;
        }
        std::size_t closeStart = 0;
        const std::size_t after = FindClosingTag(xml, qname, tagEnd + 1, closeStart);
        if (after == std::string_view::npos) break;
        found.emplace_back(xml.substr(tagEnd + 1, closeStart - tagEnd - 1));
        at = after;
    }
    return found;
}

std::string XmlElementText(std::string_view xml, std::string_view localName) {
    const auto contents = XmlElementContents(xml, localName);
    if (contents.empty()) return {};
    return Trim(XmlDecodeText(contents.front()));
}

std::string XmlDecodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '&') {
            const std::size_t semi = text.find(';', at + 1);
            if (semi != std::string_view::npos && semi - at <= 12 &&
                DecodeReference(text.substr(at + 1, semi - at - 1), out)) {
                at = semi + 1;
                continue;
            }
        }
        out += c;
        ++at;
    }
    return out;
}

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

}  // namespace velunor
