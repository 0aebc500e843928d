// Any host text a user types or a host announces: the host-text checks agree
// with their four forms, the literal-name form of an IPv6 text has no ":", and
// cleaning a name for display gives printable text that a second cleaning
// leaves alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/host_text.h"
#include "net/display_text.h"
#include "net/host_names.h"
#include "platform/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool anyForm = velunor::IsIpv4Form(text) || velunor::IsIpv6Form(text) || velunor::IsNetBiosName(text) ||
                         velunor::IsDnsHostName(text);
    if (velunor::IsValidHostString(text) != anyForm) std::abort();
    if (velunor::ToIpv6LiteralName(text).find(':') != std::string::npos) std::abort();

    const std::string shown = velunor::PrintableText(text);
    if (velunor::PrintableText(shown) != shown) std::abort();
    for (std::size_t at = 0; at < shown.size();) {
        const auto decoded = velunor::platform::DecodeUtf8At(shown, at);
        if (decoded.length == 0 || !velunor::IsPrintableCodePoint(decoded.codePoint)) std::abort();
        at += decoded.length;
    }
    return 0;
}
