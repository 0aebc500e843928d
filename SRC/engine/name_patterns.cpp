#include "engine/name_patterns.h"

#include <algorithm>

#include "engine/walk_guards.h"

namespace velunor {

namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The end of the "[...]" that starts at `open`, or npos when it is not closed.
size_t ClassEnd(std::string_view pattern, size_t open) {
    size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) ++at;
    if (at < pattern.size() && pattern[at] == ']') ++at;  // a "]" first is one of the class
    for (; at < pattern.size(); ++at)
        if (pattern[at] == ']') return at;
    return std::string_view::npos;
}

// Whether the class pattern[open..end] holds the byte `c`. Names are compared byte by
// byte after case folding, so a class of non-ASCII characters matches by byte; the
// NAS names that matter are ASCII.
bool ClassHolds(std::string_view pattern, size_t open, size_t end, char c) {
    size_t at = open + 1;
    const bool negated = pattern[at] == '!' || pattern[at] == '^';
    if (negated) ++at;
    bool found = false;
    for (; at < end; ++at) {
        if (at + 2 < end && pattern[at + 1] == '-') {
            if (pattern[at] <= c && c <= pattern[at + 2]) found = true;
            at += 2;
        } else if (pattern[at] == c) {
            found = true;
        }
    }
    return found != negated;
}

// A glob over the whole text; in a path, "*" and "?" stay within one part.
bool Matches(std::string_view pattern, std::string_view text, bool path) {
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
            continue;
        }
        if (p < pattern.size()) {
            const char c = text[t];
            bool step = false;
            size_t next = p + 1;
            if (pattern[p] == '?') {
                step = !(path && c == '\\');
            } else if (pattern[p] == '[') {
                const size_t end = ClassEnd(pattern, p);
                step = !(path && c == '\\') && ClassHolds(pattern, p, end, c);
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
        // Back to the last "*", which takes one byte more (never a path's "\").
        if (starP == std::string_view::npos || (path && text[starT] == '\\')) return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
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

bool NamePatterns::Parse(const std::vector<std::string>& patterns, NamePatterns& out, std::string& bad) {
    NamePatterns parsed;
    for (const std::string& text : patterns) {
        std::string folded = FoldNameCase(text);
        std::replace(folded.begin(), folded.end(), '/', '\\');
        const bool path = folded.find('\\') != std::string::npos;
        // A path is below the share: a leading separator only says so.
        if (path) folded.erase(0, folded.find_first_not_of('\\'));
        bool malformed = folded.empty();
        for (size_t at = 0; !malformed && at < folded.size(); ++at)
            if (folded[at] == '[') {
                const size_t end = ClassEnd(folded, at);
                malformed = end == std::string::npos;
                at = malformed ? at : end;
            }
        if (path && !malformed) {
            // No part may climb or be empty: "a\\..\\b" or "a\\\\b" matches no path.
            for (size_t start = 0; !malformed && start <= folded.size();) {
                const size_t end = std::min(folded.find('\\', start), folded.size());
                const std::string_view part(folded.data() + start, end - start);
                malformed = part.empty() || part == "." || part == "..";
                start = end + 1;
            }
        }
        if (malformed) {
            bad = text;
            return false;
        }
        parsed.patterns_.push_back(Pattern{std::move(folded), path});
    }
    out = std::move(parsed);
    return true;
}

bool NamePatterns::Excludes(std::string_view name, std::string_view pathBelowShare) const {
    if (patterns_.empty()) return false;
    const std::string foldedName = FoldNameCase(name);
    std::string foldedPath;
    for (const Pattern& pattern : patterns_) {
        if (!pattern.path) {
            if (Matches(pattern.folded, foldedName, false)) return true;
            continue;
        }
        if (foldedPath.empty()) {
            foldedPath = FoldNameCase(pathBelowShare);
            foldedPath.erase(0, foldedPath.find_first_not_of('\\'));
        }
        if (Matches(pattern.folded, foldedPath, true)) return true;
    }
    return false;
}

}  // namespace velunor
