#include "log/log_text.h"

#include "platform/utf8.h"

#include <cstddef>
#include <cstdint>

namespace velunor {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

int WidthOf(char32_t codePoint) {
    if (codePoint <= 0xFF) return 1;
    if (codePoint <= 0xFFFF) return 2;
    return 4;
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const platform::DecodedCodePoint d = platform::DecodeUtf8At(utf8, pos);
        if (d.length == 0) {
            width += WidthOf(0xFFFD);
            ++pos;
        } else {
            width += WidthOf(d.codePoint);
            pos += d.length;
        }
    }
    return width;
}

std::string ToLogLineText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const platform::DecodedCodePoint d = platform::DecodeUtf8At(utf8, pos);
        if (d.length == 0 || d.codePoint == U'\r' || d.codePoint == U'\n') {
            out += kReplacement;
            ++pos;
        } else {
            out.append(utf8.substr(pos, d.length));
            pos += d.length;
        }
    }
    return out;
}

}  // namespace velunor
