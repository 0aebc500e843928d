#include "engine/walk_guards.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

namespace velunor {

namespace {

// Casing follows one fixed Unicode locale, whatever locale the process runs in.
locale_t CaseLocale() {
    static const locale_t loc = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        return l ? l : newlocale(LC_CTYPE_MASK, "C", locale_t{});
    }();
    return loc;
}

// Decodes one UTF-8 sequence at `i`; returns its length, or 0 when invalid.
size_t DecodeOne(std::string_view s, size_t i, char32_t& out) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t length = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > s.size()) return 0;
    char32_t c = length == 1 ? b : b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80) return 0;
        c = (c << 6) | (next & 0x3F);
    }
    out = c;
    return length;
}

void Encode(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string FoldNameCase(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        char32_t c = 0;
        size_t length = DecodeOne(name, i, c);
        if (length == 0) {
            out += name[i++];
            continue;
        }
        Encode(static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), CaseLocale())), out);
        i += length;
    }
    return out;
}

bool FolderNames::FirstOfItsName(std::string_view name) {
    return seen_.insert(ignoreCase_ ? FoldNameCase(name) : std::string(name)).second;
}

FolderAncestry FolderAncestry::Below(uint64_t folderId) const {
    FolderAncestry child = *this;
    if (folderId != 0) child.ids_.push_back(folderId);
    return child;
}

bool FolderAncestry::Contains(uint64_t folderId) const {
    return folderId != 0 && std::find(ids_.begin(), ids_.end(), folderId) != ids_.end();
}

}  // namespace velunor
