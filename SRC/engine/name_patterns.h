#pragma once
// The names a job leaves out (--exclude, the dialog's 「除外する名前」): globs matched
// case-insensitively against an entry's name, or against its path below the share when
// the pattern holds a "\" or "/".
#include <string>
#include <string_view>
#include <vector>

namespace velunor {

// What the NAS makers' own folders and the desktops' side files are called: what the
// dialog's button fills in.
inline constexpr const char* kNasSystemNames[] = {
    "#recycle", "@Recycle",     "@eaDir",    "#snapshot", ".snapshot", "~snapshot",
    ".AppleDouble", ".AppleDB", ".DS_Store", "._*",       "Thumbs.db", ".@__thumb",
};

// The dialog's text: the patterns separated by ";" (blanks around each dropped).
std::vector<std::string> SplitPatternList(std::string_view text);
// kNasSystemNames as the dialog's text.
std::string NasSystemNamesText();

class NamePatterns {
public:
    // Compiles `patterns`. False for a malformed one (an empty pattern, an unclosed
    // "[", a path pattern that climbs with ".."), which `bad` then names.
    static bool Parse(const std::vector<std::string>& patterns, NamePatterns& out, std::string& bad);

    bool Empty() const { return patterns_.empty(); }
    // Whether the entry `name`, at `pathBelowShare` ("dir\sub\name", "\" between
    // parts, no leading "\"), is left out.
    bool Excludes(std::string_view name, std::string_view pathBelowShare) const;

private:
    struct Pattern {
        std::string folded;  // as matched: case folded, "/" as "\"
        bool path = false;   // matched against the path below the share
    };
    std::vector<Pattern> patterns_;
};

}  // namespace velunor
