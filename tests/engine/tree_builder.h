#pragma once
// Sample trees written straight into a share's folder, and comparisons of a
// source tree with its copy through the platform layer.
#include <string>
#include <vector>

namespace velunor::test {

struct SampleFile {
    std::string relativePath;  // "/"-separated below the root
    std::string content;
    long long mtimeNs;         // last-write time, ns since 1970
};

// Writes the files (and their folders) below `root`; returns false on failure.
bool WriteTree(const std::string& root, const std::vector<SampleFile>& files,
               const std::vector<std::string>& emptyFolders = {});

// The standard sample: nested and empty folders, Japanese, emoji and space
// names, a larger binary file.
std::vector<SampleFile> SampleTree();
std::vector<std::string> SampleEmptyFolders();

// The shares of a NAS as the crash of parallel copies was first seen on.
extern const std::vector<std::string> kJapaneseShares;

// Office documents in nested folders with Japanese names ("フォルダN/下位M/文書_K.docx"),
// `folders` times `perFolder` files of a few hundred bytes to 200 KB, contents and
// times that differ by `seed`.
std::vector<SampleFile> DocumentTree(int seed, int folders, int perFolder);

// Joins a "/"-separated relative path to an engine-form root ("\\host\share" or a local folder).
std::string EnginePath(const std::string& root, const std::string& relativePath);

}  // namespace velunor::test
