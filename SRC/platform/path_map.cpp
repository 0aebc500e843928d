#include "platform/path_map.h"

#include <algorithm>
#include <cctype>

namespace velunor::platform {

namespace {
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    auto tail = s.substr(s.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

std::string Slashes(std::string_view s) {
    std::string out(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}
}  // namespace

bool IsUsableHost(std::string_view host) {
    if (host.empty()) return false;
    return std::all_of(host.begin(), host.end(), [](char ch) {
        unsigned char c = static_cast<unsigned char>(ch);
        return c >= 0x80 || std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

std::string UrlHost(std::string_view host) {
    // libsmbclient resolves the ".ipv6-literal.net" form itself and refuses a bracketed
    // address in a URL, so every usable host goes in as it is.
    if (!IsUsableHost(host)) return {};
    return std::string(host);
}

std::string LiteralAddress(std::string_view host) {
    constexpr std::string_view kLiteral = ".ipv6-literal.net";
    if (!IsUsableHost(host) || !EndsWithNoCase(host, kLiteral)) return {};
    std::string addr(host.substr(0, host.size() - kLiteral.size()));
    // The address has only hex digits and "-"; the first "s" starts the zone, which is
    // kept as it is (an interface such as "ens3" has an "s" of its own).
    bool inZone = false;
    for (char& c : addr) {
        if (inZone) continue;
        if (c == '-') c = ':';
        else if (c == 's' || c == 'S') c = '%', inZone = true;
    }
    return addr;
}

std::string EncodeUrlPath(std::string_view path) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        // libsmbclient reads '?' as the start of URL options and decodes every %XX,
        // so anything beyond the plain characters is encoded.
        bool plain = std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~' ||
                     c == '$' || c == '!' || c == '\'' || c == '(' || c == ')' || c == '+' ||
                     c == ',' || c == '=' || c == '&';
        if (plain && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

MappedPath MapPath(std::string_view path) {
    MappedPath m;
    std::string_view unc;
    if (StartsWith(path, "\\\\?\\UNC\\")) unc = path.substr(8);
    else if (StartsWith(path, "\\\\") && !StartsWith(path, "\\\\?\\")) unc = path.substr(2);

    if (unc.data() == nullptr) {
        if (StartsWith(path, "\\\\?\\")) path.remove_prefix(4);
        m.kind = PathKind::Local;
        m.local = Slashes(path);
        return m;
    }
    m.kind = PathKind::Smb;
    std::string rest = Slashes(unc);
    auto slash = rest.find('/');
    m.host = rest.substr(0, slash);
    std::string tail = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    auto shareEnd = tail.find('/');
    m.share = tail.substr(0, shareEnd);
    const std::string urlHost = UrlHost(m.host);
    if (!urlHost.empty()) m.url = "smb://" + urlHost + "/" + EncodeUrlPath(tail);
    return m;
}

std::string ParentOf(const std::string& p) {
    std::string s = p;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    auto pos = s.rfind('/');
    if (pos == std::string::npos) return ".";
    if (pos == 0) return "/";
    return s.substr(0, pos);
}

}  // namespace velunor::platform
