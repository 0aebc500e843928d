#include "engine/base/name_patterns.h"

#include <algorithm>

#include "engine/base/path_forms.h"
#include "engine/base/walk_guards.h"
#include "platform/utf8.h"

namespace velunor {

namespace {

constexpr char32_t kSeparator = U'\\';
// A byte that starts no valid UTF-8 sequence stands for itself, apart from every
// code point, so such names still match a pattern that holds the same bytes.
constexpr char32_t kLoneByteBase = 0x110000;

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The text case folded as the destination compares names, one unit per code point:
// "?" and a class then take one character, whatever its length in bytes.
std::u32string Folded(std::string_view text) {
    const std::string folded = FoldNameCase(text);
    std::u32string units;
    units.reserve(folded.size());
    for (size_t at = 0; at < folded.size();) {
        const platform::DecodedCodePoint d = platform::DecodeUtf8At(folded, at);
        if (d.length == 0) {
            units.push_back(kLoneByteBase + static_cast<unsigned char>(folded[at++]));
            continue;
        }
        units.push_back(d.codePoint);
        at += d.length;
    }
    return units;
}

// The end of the "[...]" that starts at `open`, or npos when it is not closed.
size_t ClassEnd(std::u32string_view pattern, size_t open) {
    size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == U'!' || pattern[at] == U'^')) ++at;
    if (at < pattern.size() && pattern[at] == U']') ++at;  // a "]" first is one of the class
    for (; at < pattern.size(); ++at)
        if (pattern[at] == U']') return at;
    return std::u32string_view::npos;
}

// Whether the class pattern[open..end] holds the character `c`.
bool ClassHolds(std::u32string_view pattern, size_t open, size_t end, char32_t c) {
    size_t at = open + 1;
    const bool negated = pattern[at] == U'!' || pattern[at] == U'^';
    if (negated) ++at;
    bool found = false;
    for (; at < end; ++at) {
        if (at + 2 < end && pattern[at + 1] == U'-') {
            if (pattern[at] <= c && c <= pattern[at + 2]) found = true;
            at += 2;
        } else if (pattern[at] == c) {
            found = true;
        }
    }
    return found != negated;
}

// A glob over the whole text; in a path, "*", "?" and a class stay within one part.
bool Matches(std::u32string_view pattern, std::u32string_view text, bool path) {
    size_t p = 0, t = 0;
    size_t starP = std::u32string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            const char32_t c = text[t];
            bool step = false;
            size_t next = p + 1;
            if (pattern[p] == U'?') {
                step = !(path && c == kSeparator);
            } else if (pattern[p] == U'[') {
                const size_t end = ClassEnd(pattern, p);
                step = !(path && c == kSeparator) && ClassHolds(pattern, p, end, c);
                next = end + 1;
            } else {
                step = pattern[p] == c;
            }
            if (step) {
                p = next;
                ++t;
                continue;
            }
        }
        // Back to the last "*", which takes one character more (never a path's "\").
        // An earlier "*" never needs to take more: in a name the last one can take
        // whatever it could, and in a path it lies in a part already matched.
        if (starP == std::u32string_view::npos || (path && text[starT] == kSeparator)) return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

PatternFault FaultOf(std::u32string_view folded, bool path) {
    if (folded.empty()) return PatternFault::Empty;
    for (size_t at = 0; at < folded.size(); ++at)
        if (folded[at] == U'[') {
            const size_t end = ClassEnd(folded, at);
            if (end == std::u32string_view::npos) return PatternFault::UnclosedClass;
            at = end;
        }
    if (!path) return PatternFault::None;
    // No part may climb or be empty: "a\..\b" or "a\\b" matches no path below the share.
    for (size_t start = 0; start <= folded.size();) {
        const size_t end = std::min(folded.find(kSeparator, start), folded.size());
        const std::u32string_view part = folded.substr(start, end - start);
        if (part.empty() || part == U"." || part == U"..") return PatternFault::BadPathPart;
        start = end + 1;
    }
    return PatternFault::None;
}

}  // namespace

std::vector<std::string> SplitPatternList(std::string_view text) {
    std::vector<std::string> patterns;
    while (!text.empty()) {
        const size_t semicolon = text.find(';');
        const std::string_view part = Trimmed(text.substr(0, semicolon));
        if (!part.empty()) patterns.emplace_back(part);
        if (semicolon == std::string_view::npos) break;
        text.remove_prefix(semicolon + 1);
    }
    return patterns;
}

std::string NasSystemNamesText() {
    std::string text;
    for (const char* name : kNasSystemNames) text += (text.empty() ? "" : ";") + std::string(name);
    return text;
}

bool NamePatterns::Parse(const std::vector<std::string>& patterns, NamePatterns& out, PatternError& error) {
    NamePatterns parsed;
    for (const std::string& text : patterns) {
        std::u32string folded = Folded(text);
        std::replace(folded.begin(), folded.end(), U'/', kSeparator);
        const bool path = folded.find(kSeparator) != std::u32string::npos;
        // A path is below the share: a leading separator only says so, and a trailing
        // one only that the pattern is a path ("photos/" is the share's "photos").
        if (path) {
            const size_t first = folded.find_first_not_of(kSeparator);
            folded = first == std::u32string::npos ? std::u32string()
                                                   : folded.substr(first, folded.find_last_not_of(kSeparator) + 1 - first);
        }
        if (const PatternFault fault = FaultOf(folded, path); fault != PatternFault::None) {
            error = PatternError{text, fault};
            return false;
        }
        parsed.anyPath_ = parsed.anyPath_ || path;
        parsed.patterns_.push_back(Pattern{std::move(folded), path});
        parsed.texts_.push_back(text);
    }
    out = std::move(parsed);
    return true;
}

bool NamePatterns::Excludes(std::string_view name, std::string_view pathBelowShare) const {
    if (patterns_.empty()) return false;
    const std::u32string foldedName = Folded(name);
    std::u32string foldedPath;
    bool pathFolded = false;
    for (const Pattern& pattern : patterns_) {
        if (!pattern.path) {
            if (Matches(pattern.folded, foldedName, false)) return true;
            continue;
        }
        if (!pathFolded) {
            foldedPath = Folded(pathBelowShare);
            foldedPath.erase(0, std::min(foldedPath.find_first_not_of(kSeparator), foldedPath.size()));
            pathFolded = true;
        }
        if (Matches(pattern.folded, foldedPath, true)) return true;
    }
    return false;
}

bool NamePatterns::ExcludesEntry(std::string_view folderBelowShare, std::string_view name) const {
    if (patterns_.empty()) return false;
    if (!anyPath_) return Excludes(name, {});
    // At the root "\name": Excludes passes over a leading separator.
    return Excludes(name, JoinPath(std::string(folderBelowShare), std::string(name)));
}

}  // namespace velunor
