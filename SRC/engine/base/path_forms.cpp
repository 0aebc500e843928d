/*
 * Turns path roots into the extended-length form and back by swapping prefixes, and joins and vets
 * single entry names.
 */
#include "engine/base/path_forms.h"

namespace velunor {

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty `from` would match at `pos` without moving it, and the loop would never end.
    if (from.empty()) return text;
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(from, pos)) != std::string::npos; pos = hit + from.size()) {
        out.append(text, pos, hit - pos);
        out += to;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string ToExtendedPath(const std::string& root) {
    if (StartsWith(root, "\\\\?\\")) return root;
    if (!root.empty() && root.find(':') != std::string::npos) return "\\\\?\\" + root;
    return ReplaceAll(root, "\\\\", "\\\\?\\UNC\\");
}

std::string ToDisplayPath(const std::string& path) {
    // Tested before the shorter prefix, which it also begins with: otherwise "\\?\UNC\host" would
    // come out as "UNC\host".
    if (StartsWith(path, "\\\\?\\UNC\\")) return ReplaceAll(path, "\\\\?\\UNC\\", "\\\\");
    if (StartsWith(path, "\\\\?\\")) return path.substr(4);
    return path;
}

std::string JoinPath(const std::string& parent, const std::string& name) { return parent + '\\' + name; }

bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The explicit length 3 keeps the NUL in the set.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace velunor
