#pragma once
// Credentials for velunor-cli, read from a file in the format of Samba's client
// tools, so that a password never appears on a command line or in the environment.
#include <cstddef>
#include <string>

namespace velunor::cli {

struct AuthFile {
    std::string userName;
    std::string password;
    std::string domain;
    // Set when the file was read but deserves the user's attention (other users
    // can read it); the caller prints it.
    std::string warning;
};

// No line of an authentication file is longer than this; a longer one is refused
// rather than read into memory.
inline constexpr std::size_t kMaxAuthLineBytes = 64 * 1024;

// The lines of an authentication file, fed as they are read, in pieces of any size.
class AuthFileText {
public:
    // False when a line grows beyond kMaxAuthLineBytes; `error` then names the line.
    bool Feed(const char* data, std::size_t size, std::string& error);
    // Takes the last line (one without a final line break) and returns what was read.
    AuthFile Finish();

private:
    AuthFile result_;
    std::string line_;
    std::size_t lineNumber_ = 1;
    bool atStart_ = true;
};

// Reads `path`. A UTF-8 byte-order mark at its start is ignored. On failure
// returns false and sets `error` to a sentence naming the file and what is wrong
// with it (missing, unreadable, not a regular file, a line too long, no user name).
bool ReadAuthFile(const std::string& path, AuthFile& out, std::string& error);

}  // namespace velunor::cli
