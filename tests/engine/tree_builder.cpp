/*
 * Writes the copy tests' sample trees to disk and generates what goes into them. The generators
 * build SampleFile lists in memory, the same for the same arguments, so a test can keep a list and
 * later compare the copy with it. WriteTree puts such a list below a root, and EnginePath turns
 * one of its "/"-separated names into the backslash form.
 */
#include "engine/tree_builder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace velunor::test {

namespace fs = std::filesystem;

bool WriteTree(const std::string& root, const std::vector<SampleFile>& files,
               const std::vector<std::string>& emptyFolders) {
    std::error_code ec;
    for (const auto& folder : emptyFolders) {
        fs::create_directories(fs::path(root) / folder, ec);
        if (ec) return false;
        ::chmod((fs::path(root) / folder).c_str(), 0777);
    }
    for (const auto& file : files) {
        fs::path path = fs::path(root) / file.relativePath;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return false;
        // Opens up each folder from the file's parent to just below the root. The end is found by
        // length: with root "/s" and "a/b/f.txt" it handles "/s/a/b" and "/s/a", then stops at
        // "/s".
        for (fs::path p = path.parent_path(); p.string().size() > root.size(); p = p.parent_path())
            ::chmod(p.c_str(), 0777);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << file.content;
            if (!out) return false;
        }
        ::chmod(path.c_str(), 0666);
        // The time is set after the inner block has closed the stream, because writing would move
        // it again. 1700000000123456700 splits into 1700000000 s and 123456700 ns.
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = file.mtimeNs / 1000000000;
        times[0].tv_nsec = times[1].tv_nsec = file.mtimeNs % 1000000000;
        if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
    }
    return true;
}

const std::vector<std::string> kJapaneseShares = {"総務", "営業部", "技術資料"};

std::vector<SampleFile> DocumentTree(int seed, int folders, int perFolder) {
    std::vector<SampleFile> files;
    for (int folder = 0; folder < folders; ++folder) {
        for (int file = 0; file < perFolder; ++file) {
            const int n = seed * 1000 + folder * perFolder + file;
            // Sizes run from 200 to 200199 bytes while the product fits an int: seed 1, first
            // file, gives n = 1000 and 200 + 7919000 % 200000 = 119200.
            std::string content(static_cast<size_t>(200 + (n * 7919) % 200000), '\0');
            for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 31 + n) & 0xff);
            files.push_back({"フォルダ" + std::to_string(folder) + "/下位" + std::to_string(file % 3) + "/文書_" +
                                 std::to_string(file) + ".docx",
                             content, 1700000000000000000LL + n});
        }
    }
    return files;
}

std::vector<SampleFile> SampleTree() {
    std::mt19937 random(20261216);
    std::string binary(300 * 1024, '\0');
    for (auto& c : binary) c = static_cast<char>(random());
    // Times with 100 ns digits, so a copy that drops them shows.
    return {
        {"readme.txt", "hello\r\n", 1700000000123456700LL},
        {"資料/報告書 2024.txt", "四半期の報告です。\n", 1710000000987654300LL},
        {"📁 emoji/🎉.bin", binary, 1720000000000000100LL},
        {"nested/a/b/c/deep.txt", "deep", 1600000000500000000LL},
        {"with space/file name.txt", "spaces", 1690000000000000000LL},
        {"hidden.txt", "hidden", 1690000001000000000LL},
        {"readonly.txt", "read only", 1690000002000000000LL},
        {"system.txt", "system", 1690000003000000000LL},
        {"empty.dat", "", 1690000004000000000LL},
    };
}

std::vector<std::string> SampleEmptyFolders() { return {"資料/空のフォルダー", "empty"}; }

std::string EnginePath(const std::string& root, const std::string& relativePath) {
    // The separator is inserted last, at the end of the root: "/dest" and "a/b.txt" give
    // "/dest\a\b.txt". An empty relative path gives the root unchanged.
    std::string out = root;
    for (char c : relativePath) out += c == '/' ? '\\' : c;
    return relativePath.empty() ? out : out.insert(root.size(), "\\");
}

}  // namespace velunor::test
