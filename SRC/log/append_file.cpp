#include "log/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "log/log_text.h"

namespace velunor {

AppendFile::AppendFile(const std::string& path) {
    if (path.empty()) return;
    do {
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    } while (fd_ < 0 && errno == EINTR);
}

AppendFile::~AppendFile() { Close(); }

bool AppendFile::Close() {
    bool closed = true;
    if (fd_ >= 0) closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
}

bool AppendFile::Finish() {
    const bool open = fd_ >= 0;
    if (!Close()) lost_ = true;
    return open && !lost_;
}

void AppendFile::WriteLine(std::string_view line) {
    if (fd_ < 0) {
        lost_ = true;
        return;
    }
    std::string bytes = ToLogLineText(line);
    bytes += "\r\n";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lost_ = true;
            Close();
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace velunor
