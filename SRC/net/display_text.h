#pragma once
// Names that other hosts choose (computer names, workgroups, descriptions) reach
// list boxes, combo boxes and terminals. Only what prints may pass: a control
// character can end a line, set a terminal's title or colour, or turn text
// around (right-to-left overrides), and a broken UTF-8 sequence can hide one.
#include <string>
#include <string_view>

namespace velunor {

// Whether `codePoint` is drawn as something: false for C0 and C1 controls, DEL,
// format characters (bidirectional controls, zero-width characters, the byte-order
// mark), line and paragraph separators, surrogates, noncharacters and private-use
// code points.
bool IsPrintableCodePoint(char32_t codePoint);

// `text` with every code point dropped that does not print, and every byte that
// is not part of valid UTF-8; blanks at either end trimmed.
std::string PrintableText(std::string_view text);

}  // namespace velunor
