/*
 * Turns a text file of "key = value" lines into an account: user name, password and domain.
 * ReadAuthFile opens and checks the file, then passes it block by block to AuthFileText::Feed,
 * which rebuilds lines across block borders and hands each finished one to TakeLine. Finish must
 * come after the last Feed, because it takes in a final line that has no newline and moves the
 * result out. The caller's output is written only on success; a failure leaves its reason in
 * `error`.
 */
#include "cli/auth_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace velunor::cli {

namespace {

std::string Trim(const std::string& s) {
    const char* ws = " \t\r\n";
    auto first = s.find_first_not_of(ws);
    if (first == std::string::npos) return {};
    auto last = s.find_last_not_of(ws);
    return s.substr(first, last - first + 1);
}

// Closes the descriptor on every return path. Copying is deleted because two owners would close
// the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// One "key = value" line into `result`; other lines are ignored.
void TakeLine(const std::string& line, AuthFile& result) {
    std::string text = Trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') return;
    auto eq = text.find('=');
    if (eq == std::string::npos) return;
    std::string key = Trim(text.substr(0, eq));
    // As Samba's tools do: blanks after "=" go, the rest of the line is the value,
    // so a password may end in a space.
    std::string value = line.substr(line.find('=') + 1);
    // With nothing but blanks after "=", find_first_not_of gives npos and the erase empties the
    // value. "password = a=b " gives "a=b ", since only the first "=" splits the line.
    value.erase(0, value.find_first_not_of(" \t"));
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A repeated key replaces the earlier value, and unknown keys are dropped.
    if (key == "username") result.userName = Trim(value);
    else if (key == "password") result.password = value;
    else if (key == "domain") result.domain = Trim(value);
}

// Keeps the permission bits and drops the file type: 0100644 becomes "0644".
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

bool AuthFileText::Feed(const char* data, std::size_t size, std::string& error) {
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            TakeLine(line_, result_);
            line_.clear();
            ++lineNumber_;
            atStart_ = false;
            continue;
        }
        // Tested before the append, so a line may hold exactly kMaxAuthLineBytes bytes; the
        // newline is not counted, but a carriage return is.
        if (line_.size() >= kMaxAuthLineBytes) {
            error = "line " + std::to_string(lineNumber_);
            return false;
        }
        line_.push_back(c);
        // Notepad starts a UTF-8 file with a byte-order mark.
        if (atStart_ && line_.size() == 3) {
            if (line_ == "\xEF\xBB\xBF") line_.clear();
            atStart_ = false;
        }
    }
    return true;
}

AuthFile AuthFileText::Finish() {
    TakeLine(line_, result_);
    line_.clear();
    return std::move(result_);
}

bool ReadAuthFile(const std::string& path, AuthFile& out, std::string& error) {
    // Not blocking on open, so a FIFO in place of the file is refused, not waited on.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        error = "cannot read the authentication file " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // Checks the descriptor already open, not the path again, so the type and mode belong to the
    // very file that is read.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "the authentication file " + path + " is not a regular file";
        return false;
    }

    AuthFileText text;
    std::vector<char> buffer(16 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the authentication file " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        std::string lineError;
        if (!text.Feed(buffer.data(), static_cast<std::size_t>(n), lineError)) {
            error = lineError + " of the authentication file " + path + " is longer than 64 KiB";
            return false;
        }
    }
    AuthFile result = text.Finish();

    if (result.userName.empty()) {
        error = "the authentication file " + path + " names no user (username = ...)";
        return false;
    }
    // Group or world read access, as in mode 0640, only adds a warning; the account is still
    // returned.
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        result.warning = "warning: the authentication file " + path + " can be read by other users (mode " +
                         ModeText(info.st_mode) + "); make it 0600 with: chmod 600 " + path;
    }
    out = std::move(result);
    return true;
}

}  // namespace velunor::cli
