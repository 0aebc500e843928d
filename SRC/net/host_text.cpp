#include "net/host_text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cctype>
#include <memory>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <locale.h>
#include <wctype.h>

#include "platform/path_map.h"

namespace velunor {

namespace {

constexpr std::array<std::wstring_view, 32> netBiosReservedWords = {
    L"ANONYMOUS", L"AUTHENTICATED USER", L"BATCH", L"BUILTIN", L"CREATOR GROUP",
    L"CREATOR GROUP SERVER", L"CREATOR OWNER", L"CREATOR OWNER SERVER", L"DIALUP",
    L"DIGEST AUTH", L"INTERACTIVE", L"INTERNET", L"LOCAL", L"LOCAL SYSTEM", L"NETWORK",
    L"NETWORK SERVICE", L"NT AUTHORITY", L"NT DOMAIN", L"NTLM AUTH", L"NULL", L"PROXY",
    L"REMOTE INTERACTIVE", L"RESTRICTED", L"SCHANNEL AUTH", L"SELF", L"SERVER", L"SERVICE",
    L"SYSTEM", L"TERMINAL SERVER", L"THIS ORGANIZATION", L"USERS", L"WORLD",
};

// The double quotation mark is allowed; the apostrophe is not.
constexpr std::wstring_view netBiosInvalidChars = L"\\/:*?'<>|";

// Full stop and hyphen are allowed; the set ends with a space.
constexpr std::wstring_view dnsInvalidChars = L",~:!@#$%^&'(){}_ ";

// Names ending in "-gateway", "-gw" or "-tac" are accepted. Those suffixes were an
// old convention for naming gateway and terminal-access hosts, not forbidden names,
// and refusing them would turn away real hosts that still carry them.

// Casing and classification follow one fixed Unicode locale, so the answer does not
// depend on the locale the process happens to run in.
locale_t CharacterLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!l) l = newlocale(LC_CTYPE_MASK, "C", locale_t{});
        return l;
    }();
    return loc;
}

// UTF-8 to code points; a byte that does not start a well-formed sequence reads as U+FFFD.
std::wstring Decode(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        std::uint32_t cp = 0;
        std::size_t extra = 0;
        std::uint32_t min = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            cp = lead & 0x1F; extra = 1; min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            cp = lead & 0x0F; extra = 2; min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            cp = lead & 0x07; extra = 3; min = 0x10000;
        } else {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        bool ok = i + extra < n;  // every continuation byte is present
        for (std::size_t k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(L'\xFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    return out;
}

// Length in UTF-16 code units: a code point above the basic plane takes two.
std::size_t CodeUnits(const std::wstring& text) {
    std::size_t units = 0;
    for (wchar_t c : text) units += static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1;
    return units;
}

std::wstring ToUpper(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towupper_l(c, CharacterLocale()));
    return text;
}

std::wstring ToLower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower_l(c, CharacterLocale()));
    return text;
}

bool ContainsAnyOf(const std::wstring& text, std::wstring_view set) {
    return text.find_first_of(set.data(), 0, set.size()) != std::wstring::npos;
}

// Reads a part as wcstol does in base 10 with a 32-bit long: leading white space,
// optional sign, digits up to the first non-digit, clamped to the 32-bit range;
// no digits at all reads as 0.
std::int32_t ReadDecimal(const std::wstring& part) {
    std::size_t i = 0;
    while (i < part.size() && iswspace_l(part[i], CharacterLocale())) ++i;
    bool negative = false;
    if (i < part.size() && (part[i] == L'+' || part[i] == L'-')) {
        negative = part[i] == L'-';
        ++i;
    }
    constexpr std::int64_t limit = std::int64_t{INT32_MAX} + 1;
    std::int64_t value = 0;
    for (; i < part.size() && part[i] >= L'0' && part[i] <= L'9'; ++i) {
        value = std::min(value * 10 + (part[i] - L'0'), limit);
    }
    if (negative) value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool IsIpv4Form(const std::string& text) {
    const std::wstring wide = Decode(text);
    const std::size_t length = CodeUnits(wide);
    if (length < 7 || length > 15) return false;

    std::array<std::wstring, 4> parts;
    std::size_t from = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const std::size_t dot = wide.find(L'.', from);
        if (k < 3 && dot == std::wstring::npos) return false;
        // The fourth part ends at a fourth full stop, if any; what follows is not read.
        parts[k] = wide.substr(from, dot == std::wstring::npos ? std::wstring::npos : dot - from);
        from = dot + 1;
    }
    return std::all_of(parts.begin(), parts.end(), [](const std::wstring& part) {
        const std::int32_t value = ReadDecimal(part);
        return value >= 0 && value <= 255;
    });
}

bool IsIpv6Form(const std::string& text) {
    const std::wstring wide = Decode(text);
    const std::size_t length = CodeUnits(wide);
    if (length < 2 || length > 39) return false;
    return std::count(wide.begin(), wide.end(), L':') >= 2;
}

bool IsNetBiosName(const std::string& text) {
    const std::wstring upper = ToUpper(Decode(text));
    if (CodeUnits(upper) > 15) return false;
    if (ContainsAnyOf(upper, netBiosInvalidChars)) return false;
    if (!upper.empty() && upper.front() == L'.') return false;
    return std::find(netBiosReservedWords.begin(), netBiosReservedWords.end(), upper) ==
           netBiosReservedWords.end();
}

bool IsDnsHostName(const std::string& text) {
    const std::wstring lower = ToLower(Decode(text));
    const std::size_t length = CodeUnits(lower);
    if (length < 2 || length > 255) return false;
    if (ContainsAnyOf(lower, dnsInvalidChars)) return false;
    if (!iswalnum_l(lower.front(), CharacterLocale())) return false;
    const wchar_t last = lower.back();
    return last != L'-' && last != L'.';
}

bool IsValidHostString(const std::string& text) {
    return IsIpv4Form(text) || IsIpv6Form(text) || IsNetBiosName(text) || IsDnsHostName(text);
}

bool IsAcceptedHostText(const std::string& text) { return IsValidHostString(text) && IsListableHost(text); }

bool IsIpv6Literal(const std::string& host) {
    const auto percent = host.find('%');
    const std::string address = host.substr(0, percent);
    in6_addr parsed{};
    if (inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    if (percent == std::string::npos) return true;
    const std::string zone = host.substr(percent + 1);
    return !zone.empty() && std::all_of(zone.begin(), zone.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0;
    });
}

std::string ToIpv6LiteralName(const std::string& host) {
    std::string name = host;
    if (name.empty()) return name;
    for (char& c : name) {
        if (c == ':') c = '-';
        else if (c == '%') c = 's';
    }
    return name + ".ipv6-literal.net";
}

std::string ListingHostName(const std::string& host) {
    if (IsIpv6Literal(host)) return ToIpv6LiteralName(host);
    // The bracketed form of URLs, as users copy it from elsewhere.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner = host.substr(1, host.size() - 2);
        if (IsIpv6Literal(inner)) return ToIpv6LiteralName(inner);
    }
    return host;
}

bool IsListableHost(const std::string& host) { return platform::IsUsableHost(ListingHostName(host)); }

std::string UncHostName(const std::string& host) {
    // The resolver reads a C string: a text holding NUL would be read as another.
    if (host.empty() || host.find('\0') != std::string::npos) return host;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;  // an address is read, a name is never looked up
    hints.ai_family = AF_INET6;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), "445", &hints, &raw) != 0 || raw == nullptr) return host;
    const std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(raw, freeaddrinfo);
    char numeric[NI_MAXHOST] = {};
    if (list->ai_addr == nullptr ||
        getnameinfo(list->ai_addr, list->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
        return host;
    return host == numeric ? ToIpv6LiteralName(host) : host;
}

}  // namespace velunor
