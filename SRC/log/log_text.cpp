#include "log/log_text.h"

#include <cstddef>
#include <cstdint>

namespace velunor {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

struct Decoded {
    char32_t codePoint;
    std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point, refusing overlong forms, surrogates and values above
// U+10FFFF, so that every accepted sequence is one a UTF-16 text could hold.
Decoded DecodeAt(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return {0, 0};
    }
    if (pos + length > text.size()) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) return {0, 0};
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {0, 0};
    }
    return {value, length};
}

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
        const Decoded d = DecodeAt(utf8, pos);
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
        const Decoded d = DecodeAt(utf8, pos);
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
