#pragma once
// A log file opened for appending for the length of one operation. A file
// that cannot be opened or written drops its lines silently: losing log
// lines must never stop or change a copy.
#include <string>
#include <string_view>

namespace velunor {

class AppendFile {
public:
    // Opens (creating if missing) the file at `path` for appending.
    explicit AppendFile(const std::string& path);
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Appends the line and CR LF in one write. After any failure the file
    // stays failed and later lines are dropped.
    void WriteLine(std::string_view line);

    bool Failed() const { return fd_ < 0; }
    // Closes the file; true when every line given went out whole and the file
    // closed cleanly.
    bool Finish();
    // Whether a line given so far was dropped (also when the file never opened).
    bool LostLines() const { return lost_; }

private:
    bool Close();

    int fd_ = -1;
    bool lost_ = false;
};

}  // namespace velunor
