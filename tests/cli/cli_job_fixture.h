#pragma once
// The servers and folders of a velunor-cli job: NAS01 with the shares "data"
// (a sample tree) and "big", FS02 with "backup", auth files for both, and a
// fresh local destination and log folder for each test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "engine/tree_builder.h"
#include "fixture/samba_fixture.h"

namespace velunor::test {

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of a log's text (lines end in CRLF), without their ends; a last line
// without one too.
inline std::vector<std::string> LogLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

class CliCopyTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { StartPair(false); }
    // Both hosts old ones that speak only SMB1, or both current ones; with
    // `administered`, each account administers its shares (it may set owners).
    static void StartPair(bool smb1Only, bool administered = false) {
        SambaPairOptions options;
        const std::string sourceAdmin = administered ? "admin users = nasuser" : "";
        options.sourceShares = {{"data", "", sourceAdmin}, {"big", "", sourceAdmin}};
        options.destShares = {{"backup", "", administered ? "admin users = fsuser" : ""}};
        options.sourceSmb1Only = smb1Only;
        options.destSmb1Only = smb1Only;
        pair_ = SambaPair::Start(options).release();
    }
    static void TearDownTestSuite() {
        delete pair_;
        pair_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(pair_, nullptr) << "the servers did not start";
        for (const char* share : {"data", "big"})
            for (const auto& e : std::filesystem::directory_iterator(pair_->Source().SharePath(share))) std::filesystem::remove_all(e.path());
        for (const auto& e : std::filesystem::directory_iterator(pair_->Dest().SharePath("backup"))) std::filesystem::remove_all(e.path());
        ASSERT_TRUE(WriteTree(pair_->Source().SharePath("data"), SampleTree(), SampleEmptyFolders()));
        scratch_ = pair_->NewTempDir("cli");
        sourceAuth_ = WriteAuthFile(scratch_, "source.auth", "nasuser", "naspass");
        destAuth_ = WriteAuthFile(scratch_, "dest.auth", "fsuser", "fspass");
        dest_ = pair_->NewTempDir("dest");
        logs_ = pair_->NewTempDir("logs");
    }

    // The share "data" holding only `files` instead of the sample tree.
    static bool ReplaceSourceTree(const std::vector<SampleFile>& files) {
        const std::string source = pair_->Source().SharePath("data");
        for (const auto& e : std::filesystem::directory_iterator(source)) std::filesystem::remove_all(e.path());
        return WriteTree(source, files);
    }

    std::vector<std::string> LocalJob(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--source-host", "127.0.0.2", "--share", "data", "--source-auth",
                                      sourceAuth_, "--dest-dir", dest_, "--log-folder", logs_};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    std::vector<std::string> RemoteJob(const std::string& destAuth, std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--source-host", "127.0.0.2", "--share", "data", "--source-auth", sourceAuth_,
                                      "--dest-host", "127.0.0.3", "--dest-share", "backup", "--dest-auth",
                                      destAuth, "--log-folder", logs_};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }

    inline static SambaPair* pair_ = nullptr;
    std::string scratch_, sourceAuth_, destAuth_, dest_, logs_;
};

}  // namespace velunor::test
