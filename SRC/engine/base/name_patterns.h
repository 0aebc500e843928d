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

// Why a pattern cannot be used.
enum class PatternFault {
    None,
    Empty,          // nothing to match: "" or separators alone
    UnclosedClass,  // a "[" without its "]"
    BadPathPart,    // a path with an empty part, "." or ".." ("a//b", "../x")
};

struct PatternError {
    std::string pattern;  // as given
    PatternFault fault = PatternFault::None;
};

class NamePatterns {
public:
    // Compiles `patterns`. False for the first malformed one, which `error` then names;
    // `out` is left as it was.
    static bool Parse(const std::vector<std::string>& patterns, NamePatterns& out, PatternError& error);

    bool Empty() const { return patterns_.empty(); }
    // The patterns as given, for a process that compiles them again.
    const std::vector<std::string>& Texts() const { return texts_; }

    // Whether the entry `name`, at `pathBelowShare` ("dir\sub\name", "\" between
    // parts, a leading "\" allowed), is left out.
    bool Excludes(std::string_view name, std::string_view pathBelowShare) const;
    // The same for the entry `name` of the folder `folderBelowShare` ("" for the
    // share's root, else "\dir\sub" as the walks spell it); the path is only put
    // together when a pattern needs it.
    bool ExcludesEntry(std::string_view folderBelowShare, std::string_view name) const;

private:
    struct Pattern {
        std::u32string folded;  // as matched: case folded, "/" as "\", one code point a unit
        bool path = false;      // matched against the path below the share
    };
    std::vector<Pattern> patterns_;
    std::vector<std::string> texts_;
    bool anyPath_ = false;
};

}  // namespace velunor
