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

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AppendFile::WriteLine(std::string_view line) {
    if (fd_ < 0) return;
    std::string bytes = ToLogLineText(line);
    bytes += "\r\n";
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Close();
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace velunor
