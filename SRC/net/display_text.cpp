/*
 * Reduces UTF-8 text to what can be drawn. PrintableText decodes one code point after another and
 * keeps those IsPrintableCodePoint accepts; that check tests noncharacters by arithmetic and looks
 * the rest up in a sorted table. Nothing is remembered between calls.
 */
#include "net/display_text.h"

#include "platform/utf8.h"

namespace velunor {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Control, format, separator, surrogate and private-use code points (general
// categories Cc, Cf, Zl, Zp, Cs, Co), sorted.
constexpr Range kHidden[] = {
    {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x206F},   {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF}, {0xF0000, 0x10FFFF},
};

bool IsNoncharacter(char32_t cp) {
    // The mask ignores the lowest bit and the plane, so it matches the last two code points of
    // each plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
    return (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

}  // namespace

bool IsPrintableCodePoint(char32_t cp) {
    if (cp > 0x10FFFF || IsNoncharacter(cp)) return false;
    for (const Range& range : kHidden) {
        // Relies on the table's order: 'A' (0x41) lies past 0x1F and before 0x7F, so the second
        // range already settles it.
        if (cp < range.first) return true;
        if (cp <= range.last) return false;
    }
    return true;
}

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const platform::DecodedCodePoint decoded = platform::DecodeUtf8At(text, at);
        if (decoded.length == 0) {
            ++at;
            continue;
        }
        if (IsPrintableCodePoint(decoded.codePoint)) out.append(text.substr(at, decoded.length));
        at += decoded.length;
    }
    // Trimming comes after filtering, so a blank that stood behind a dropped character goes too.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace velunor
