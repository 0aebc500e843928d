// Names from other hosts are cut down to what prints before anyone shows them.
#include <gtest/gtest.h>

#include "net/display_text.h"

namespace velunor {
namespace {

// Blanks are trimmed after the unprintable characters are gone: trimming first would stop at the
// escape in "  \x1B NAS 01 \n " and leave a blank at each end. A broken sequence loses only its
// invalid bytes, so the b after a lone C3 stays.
TEST(DisplayTextTest, OnlyWhatPrintsRemains) {
    // The case with a NUL gives its length, 9, because a string built from the bare literal would
    // end at the NUL and never test what follows.
    const struct {
        const char* what;
        std::string text;
        std::string printable;
    } cases[] = {
        {"plain", "NAS01", "NAS01"},
        {"Japanese and accents kept", "\xE5\x85\xB1\xE6\x9C\x89-\xC3\xA9", "\xE5\x85\xB1\xE6\x9C\x89-\xC3\xA9"},
        {"line break, escape, bell", "EVIL\n10.66.6.6\x1B]0;pwned\x07\x1B[31mRED", "EVIL10.66.6.6]0;pwned[31mRED"},
        {"tab, carriage return, NUL, DEL", std::string("a\tb\rc\0d\x7F" "e", 9), "abcde"},
        {"C1 control sequence introducer", "a\xC2\x9B" "2J", "a2J"},
        {"right-to-left override and isolate", "abc\xE2\x80\xAEgpj.exe\xE2\x81\xA6", "abcgpj.exe"},
        {"zero-width space and joiner, byte-order mark", "a\xE2\x80\x8B" "b\xE2\x80\x8D" "c\xEF\xBB\xBF", "abc"},
        {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "abc"},
        {"private use and noncharacters", "a\xEE\x80\x80" "b\xEF\xBF\xBE" "c\xF4\x8F\xBF\xBF", "abc"},
        {"tag characters", "a\xF3\xA0\x80\x81" "b", "ab"},
        {"broken UTF-8 dropped byte by byte", "a\xC3" "b\xED\xA0\x80" "c\xC0\xAF" "d\xFF", "abcd"},
        {"blanks at the ends trimmed", "  \x1B NAS 01 \n ", "NAS 01"},
        {"nothing printable", "\x1B\x07\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableText(c.text), c.printable) << c.what;
}

TEST(DisplayTextTest, CodePointClasses) {
    for (char32_t cp : {U' ', U'~', U'\u00A0', U'\u00E9', U'\u3042', U'\uFF21', U'\U0001F600', U'\U00020000'}) {
        EXPECT_TRUE(IsPrintableCodePoint(cp)) << static_cast<unsigned>(cp);
    }
    // The surrogate D800 and 110000, one past the last code point, are written as numbers because
    // no character literal can name them.
    for (char32_t cp : {U'\0', U'\x1F', U'\x7F', U'\x85', U'\u00AD', U'\u200E', U'\u2066', U'\uFDD0', U'\uFEFF',
                        U'\uFFFF', U'\U0010FFFF', char32_t{0xD800}, char32_t{0x110000}}) {
        EXPECT_FALSE(IsPrintableCodePoint(cp)) << static_cast<unsigned>(cp);
    }
}

}  // namespace
}  // namespace velunor
