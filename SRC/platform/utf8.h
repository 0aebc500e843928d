#pragma once
// UTF-8 one code point at a time, for the places that look inside names and texts.
#include <cstddef>
#include <string>
#include <string_view>

namespace velunor::platform {

struct DecodedCodePoint {
    char32_t codePoint;
    std::size_t length;  // 0 when the bytes at the position are not valid UTF-8
};

// Decodes the code point at `pos`, refusing overlong forms, surrogates and values
// above U+10FFFF, so that every accepted sequence is one a UTF-16 text could hold.
DecodedCodePoint DecodeUtf8At(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace velunor::platform
