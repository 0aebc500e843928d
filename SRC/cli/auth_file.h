#pragma once
// Credentials for velunor-cli, read from a file in the format of Samba's client
// tools, so that a password never appears on a command line or in the environment.
#include <string>

namespace velunor::cli {

struct AuthFile {
    std::string userName;
    std::string password;
    std::string domain;
};

// Reads `path`. On failure returns false and sets `error` to a sentence naming
// the file and what is wrong with it (missing, unreadable, no user name).
bool ReadAuthFile(const std::string& path, AuthFile& out, std::string& error);

}  // namespace velunor::cli
