#include "cli/auth_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <cctype>

namespace velunor::cli {

namespace {

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    auto first = s.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

}  // namespace

bool ReadAuthFile(const std::string& path, AuthFile& out, std::string& error) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = "the authentication file " + path + " is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the authentication file " + path + ": " + std::strerror(errno);
        return false;
    }
    AuthFile result;
    std::string line;
    while (std::getline(in, line)) {
        std::string text = Trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        auto eq = text.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(text.substr(0, eq));
        // As Samba's tools do: blanks after "=" go, the rest of the line is the value,
        // so a password may end in a space.
        std::string value = line.substr(line.find('=') + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (key == "username") result.userName = Trim(value);
        else if (key == "password") result.password = value;
        else if (key == "domain") result.domain = Trim(value);
    }
    if (in.bad()) {
        error = "cannot read the authentication file " + path;
        return false;
    }
    if (result.userName.empty()) {
        error = "the authentication file " + path + " names no user (username = ...)";
        return false;
    }
    out = std::move(result);
    return true;
}

}  // namespace velunor::cli
