#pragma once
// Shared helpers for the log tests: a fresh folder per test, whole-file
// reads, CR LF joined expectations and a fixed time zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "log/log_time.h"

namespace velunor::logtest {

// 2024-05-14 09:05:07 and 09:12:41 UTC.
inline constexpr LogTime kStart = 1715677507;
inline constexpr LogTime kEnd = kStart + 7 * 60 + 34;

inline void UseTimeZone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velunor-log-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each line followed by CR LF.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string out;
    for (std::string_view line : lines) {
        out.append(line);
        out += "\r\n";
    }
    return out;
}

// Every test of the log runs with local time fixed to UTC unless it says otherwise.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { UseTimeZone("UTC"); }
};

}  // namespace velunor::logtest
