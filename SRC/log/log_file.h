#pragma once
// One run's result log and summary log. Each operation opens the file it
// writes, appends whole lines and closes it again, all under logLock. A file
// that cannot be written loses those lines and nothing else: no operation
// reports an error, and names, times, sources and counters are kept as if
// the write had worked.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "log/append_file.h"
#include "log/error_list.h"
#include "log/failure_set.h"
#include "log/log_ctrl.h"
#include "log/log_time.h"

namespace velunor {

class LogFile {
public:

    // `logFolder` loses its trailing "/"; `stem` starts both file names; the
    // controller is copied. Every registered counter starts at 0.
    LogFile(std::string logFolder, std::string stem, const LogCtrl& ctrl);

    // Shares of the job that the run leaves out; the summary names each one below the
    // sources. None: no such lines.
    void SetSkippedSources(std::vector<std::string> skipped) { skippedSources_ = std::move(skipped); }
    // The run's bandwidth limit as the summary states it, below the destination.
    // Empty: no such line.
    void SetBandwidthLimit(std::string text) { bandwidthLimitText_ = std::move(text); }

    // A pass of a repeating job: both logs name the pass (`passText`) and the job's first
    // result log (`firstLog`, a file name; empty: this log's own) below the destination.
    // Unset: no such lines.
    void SetJobPass(std::string passText, std::string firstLog) {
        jobPassText_ = std::move(passText);
        jobFirstLog_ = std::move(firstLog);
    }

    // Fixes the file names from the start time and writes the run header.
    // Must come before every other writing call.
    void BeginRun(const std::string& forceFullText, const std::string& destination,
                  LogTime startTime);
    // Starts the block of one source share (before it is connected).
    void BeginSource(const std::string& source);
    // One file or folder outcome. An empty `overrideWord` means the registered
    // item word. An unregistered (category, status) is ignored. An error's `note`
    // goes, with the path, to the error list.
    void LogItem(int category, int status, const std::string& path,
                 const std::string& overrideWord, const ErrorNote& note = {});
    // One more entry left out by the job's patterns: no line, only the summary's count
    // (written when the controller has its label).
    void CountExcluded();
    // Writes the closing lines of the result log and the whole summary log.
    // Only the first call writes; after it the run's log is closed and later
    // BeginSource and LogItem calls are dropped, so a caller that ends the log
    // for a run that cannot end by itself leaves one well-formed log.
    void EndRun(const std::string& resultWord, LogTime endTime);

    // What the writer kept from its callers: whether a line meant for either file
    // was dropped, and whether EndRun wrote the whole summary log.
    bool LinesLost() const;
    bool SummaryWritten() const;
    bool Ended() const;

    const std::string& LogFolder() const { return logFolder_; }
    std::string ResultLogPath() const;
    std::string SummaryLogPath() const;
    // The error list's path; the file exists once an error has been logged.
    std::string ErrorListPath() const;
    // The items logged with StatusError so far.
    FailureSet Failures() const;
    // Outcomes counted so far; 0 for anything unregistered.
    std::int64_t Count(int category, int status) const;
    std::int64_t Total(int category) const;
    std::int64_t Excluded() const;

private:
    struct CategoryCounts {
        std::int64_t total = 0;
        std::vector<std::int64_t> perStatus;  // parallel to the category's statuses
    };

    // True when every line went out.
    bool WriteSummary(const std::string& resultWord) const;
    void WriteJobLines(AppendFile& file) const;
    // The pass and the job it belongs to, as label lines; none for a job of one pass.
    std::vector<std::string> JobLines() const;
    // What tells this run's files from another's: the preview line and the job lines.
    std::vector<std::string> IdentityLines() const;
    void NoteLoss(const AppendFile& file) { linesLost_ = linesLost_ || file.LostLines(); }
    void CountItem(int category, int status);

    std::string logFolder_;
    std::string stem_;
    LogCtrl ctrl_;
    std::string forceFullText_;
    std::string destination_;
    std::vector<std::string> sources_;
    std::vector<std::string> skippedSources_;
    std::string bandwidthLimitText_;
    std::string jobPassText_;
    std::string jobFirstLog_;
    std::string resultLogPath_;
    std::string summaryLogPath_;
    std::string errorListPath_;
    LogTime startTime_ = 0;
    LogTime endTime_ = 0;
    std::vector<CategoryCounts> counts_;  // parallel to ctrl_.Categories()
    std::int64_t excluded_ = 0;
    FailureSet failures_;
    bool linesLost_ = false;
    bool summaryWritten_ = false;
    bool ended_ = false;
    bool errorListBegun_ = false;
};

}  // namespace velunor
