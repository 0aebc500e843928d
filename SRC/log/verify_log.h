#pragma once
// The verify log: what a comparison of the shares with their copies found, one line
// per finding, and a summary. Beside the other logs, named like them with "_verify";
// UTF-8 and CR LF, as the result log.
#include <cstdint>
#include <string>
#include <string_view>

#include "log/log_time.h"

namespace velunor {

struct VerifyTotals {
    uint64_t files = 0;
    uint64_t folders = 0;
    uint64_t differences = 0;
    uint64_t excluded = 0;
    uint64_t bytesRead = 0;
    bool stopped = false;
    // Patterns left names out of the job: the summary then counts the source entries
    // they left out.
    bool excluding = false;
    uint64_t leftOut = 0;
};

class VerifyLog {
public:
    // Claims the log's name in `logFolder` for a run that starts at `start` and
    // writes the header.
    VerifyLog(const std::string& logFolder, LogTime start, bool compareContent);
    const std::string& Path() const { return path_; }

    void BeginShare(std::string_view source, std::string_view destination);
    void Finding(std::string_view word, std::string_view path);
    // The summary; true when every line of the log went out.
    bool End(const VerifyTotals& totals, LogTime end);

private:
    void Write(std::string_view line);

    std::string path_;
    bool lost_ = false;
};

}  // namespace velunor
