/*
 * Builds a file's two side names, finds a variant whose names are both free, and recognises the
 * prefix in any letter case.
 */
#include "platform/side_names.h"

#include <cstdio>

namespace velunor::platform {

namespace {
constexpr size_t kMaxElement = 255;
constexpr char kPrefix[] = ".velunor";

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

SideNames SideNamesOf(const std::string& fileName, uint32_t variant) {
    const std::string tail = variant == 0 ? std::string() : "~" + std::to_string(variant);
    std::string stem = ".velunor-" + fileName;
    // 8 is the length of ".partial", the longer suffix: at variant 0 a 238-byte name still fits (9
    // + 238 + 8 = 255), and one of 239 bytes is hashed.
    if (stem.size() + tail.size() + 8 > kMaxElement) {
        uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        // Unsigned, so that bytes above 0x7F do not sign-extend into the hash.
        for (unsigned char c : fileName) hash = (hash ^ c) * 1099511628211ULL;
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
        stem = std::string(".velunor#") + hex;  // '#' keeps it apart from a short name's stem
    }
    return {stem + ".partial" + tail, stem + ".aside" + tail};
}

uint32_t FreeSideVariant(const std::string& fileName, const std::function<bool(const std::string&)>& taken) {
    // No upper bound: the loop ends only when `taken` denies both names of one variant.
    for (uint32_t variant = 0;; ++variant) {
        const SideNames names = SideNamesOf(fileName, variant);
        if (!taken(names.temp) && !taken(names.aside)) return variant;
    }
}

bool LooksLikeSideName(const std::string& name) {
    if (name.size() < sizeof kPrefix - 1) return false;
    // Stops before the '-' or '#', so both stem forms match.
    for (size_t i = 0; i + 1 < sizeof kPrefix; ++i)
        if (Lower(name[i]) != kPrefix[i]) return false;
    return true;
}

}  // namespace velunor::platform
