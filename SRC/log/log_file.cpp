#include "log/log_file.h"

#include <mutex>
#include <utility>

#include "log/log_format.h"
#include "log/log_lock.h"
#include "log/log_names.h"
#include "log/log_text.h"
#include "log/log_vocabulary.h"

namespace velunor {

LogFile::LogFile(std::string logFolder, std::string stem, const LogCtrl& ctrl)
    : logFolder_(TrimLogFolder(std::move(logFolder))), stem_(std::move(stem)), ctrl_(ctrl) {
    for (const LogCtrl::Category& c : ctrl_.Categories()) {
        counts_.push_back(CategoryCounts{0, std::vector<std::int64_t>(c.statuses.size(), 0)});
    }
}

void LogFile::BeginRun(const std::string& forceFullText, const std::string& destination,
                       LogTime startTime) {
    std::lock_guard lock(logLock);
    forceFullText_ = forceFullText;
    destination_ = destination;
    // Paths are UTF-8 on this system, so the name needs no narrowing.
    const std::string base = ClaimLogBaseName(LogBaseName(logFolder_, stem_, startTime));
    startTime_ = startTime;
    resultLogPath_ = base + kResultLogSuffix;
    summaryLogPath_ = base + kSummaryLogSuffix;
    errorListPath_ = base + kErrorListSuffix;

    const HeaderLabels& l = ctrl_.Labels();
    const int width = ctrl_.HeaderWidth();
    AppendFile file(resultLogPath_);
    if (!ctrl_.LeadLine().empty()) file.WriteLine(ctrl_.LeadLine());
    file.WriteLine(LabelLine(l.forceFull, width, forceFullText_));
    file.WriteLine(LabelLine(l.start, width, FormatLocalTime(ctrl_.TimeFormat(), startTime_)));
    file.WriteLine(LabelLine(l.destination, width, destination_));
    if (!jobPassText_.empty() && jobFirstLog_.empty()) jobFirstLog_ = FileNameOf(resultLogPath_);
    WriteJobLines(file);
    NoteLoss(file);
}

void LogFile::WriteJobLines(AppendFile& file) const {
    for (const std::string& line : JobLines()) file.WriteLine(line);
}

std::vector<std::string> LogFile::JobLines() const {
    if (jobPassText_.empty()) return {};
    return {LabelLine(ctrl_.JobPassLabel(), ctrl_.HeaderWidth(), jobPassText_),
            LabelLine(ctrl_.JobFirstLogLabel(), ctrl_.HeaderWidth(), jobFirstLog_)};
}

std::vector<std::string> LogFile::IdentityLines() const {
    std::vector<std::string> lines;
    if (!ctrl_.LeadLine().empty()) lines.push_back(ctrl_.LeadLine());
    for (std::string& line : JobLines()) lines.push_back(std::move(line));
    return lines;
}

void LogFile::BeginSource(const std::string& source) {
    std::lock_guard lock(logLock);
    if (ended_) return;
    AppendFile file(resultLogPath_);
    file.WriteLine(kRuleLine);
    file.WriteLine(LabelLine(ctrl_.Labels().source, ctrl_.HeaderWidth(), source));
    NoteLoss(file);
    sources_.push_back(source);
}

void LogFile::LogItem(int category, int status, const std::string& path,
                      const std::string& overrideWord, const ErrorNote& note) {
    // Logging an outcome must never end the walk that reports it.
    try {
        std::lock_guard lock(logLock);
        if (ended_) return;
        const StatusEntry* entry = ctrl_.FindEntry(category, status);
        if (entry == nullptr) return;
        if (entry->write) {
            const std::string& word = overrideWord.empty() ? entry->itemWord : overrideWord;
            AppendFile file(resultLogPath_);
            file.WriteLine(ItemLine(word, path));
            NoteLoss(file);
        }
        CountItem(category, status);
        if (status == StatusError) {
            failures_.Add(category, path);
            AppendFile errors(errorListPath_);
            // The file is this run's own (its name was claimed with the logs'): its header
            // goes before its first item.
            if (!errorListBegun_ && !ctrl_.ErrorListHeader().empty()) {
                for (const std::string& line : ErrorListHeadLines(IdentityLines(), ctrl_.ErrorListHeader()))
                    errors.WriteLine(line);
            }
            errorListBegun_ = true;
            errors.WriteLine(ErrorListLine(path, note));
            NoteLoss(errors);
        }
    } catch (...) {
    }
}

void LogFile::CountItem(int category, int status) {
    const auto& categories = ctrl_.Categories();
    for (std::size_t c = 0; c < categories.size(); ++c) {
        if (categories[c].category != category) continue;
        const auto& statuses = categories[c].statuses;
        bool inTotal = true;
        for (std::size_t s = 0; s < statuses.size(); ++s) {
            if (statuses[s].status != status) continue;
            ++counts_[c].perStatus[s];
            inTotal = statuses[s].entry.inTotal;
        }
        if (inTotal) ++counts_[c].total;
    }
}

void LogFile::CountExcluded() {
    std::lock_guard lock(logLock);
    if (!ended_) ++excluded_;
}

void LogFile::EndRun(const std::string& resultWord, LogTime endTime) {
    std::lock_guard lock(logLock);
    if (ended_) return;
    ended_ = true;
    AppendFile file(resultLogPath_);
    endTime_ = endTime;
    const HeaderLabels& l = ctrl_.Labels();
    const int width = ctrl_.HeaderWidth();
    file.WriteLine(kRuleLine);
    file.WriteLine(LabelLine(l.end, width, FormatLocalTime(ctrl_.TimeFormat(), endTime_)));
    file.WriteLine(LabelLine(l.duration, width, FormatProcessingTime(startTime_, endTime_)));
    file.WriteLine(LabelLine(l.result, width, resultWord));
    NoteLoss(file);
    summaryWritten_ = WriteSummary(resultWord);
    if (!summaryWritten_) linesLost_ = true;
}

bool LogFile::WriteSummary(const std::string& resultWord) const {
    const HeaderLabels& l = ctrl_.Labels();
    const int width = ctrl_.HeaderWidth();
    AppendFile file(summaryLogPath_);
    // A preview's summary says so before anything else, as its result log does.
    if (!ctrl_.LeadLine().empty()) file.WriteLine(ctrl_.LeadLine());
    file.WriteLine(LabelLine(l.result, width, resultWord));
    file.WriteLine(LabelLine(l.forceFull, width, forceFullText_));
    file.WriteLine(LabelLine(l.start, width, FormatLocalTime(ctrl_.TimeFormat(), startTime_)));
    file.WriteLine(LabelLine(l.end, width, FormatLocalTime(ctrl_.TimeFormat(), endTime_)));
    file.WriteLine(LabelLine(l.duration, width, FormatProcessingTime(startTime_, endTime_)));
    for (const std::string& source : sources_) file.WriteLine(LabelLine(l.source, width, source));
    for (const std::string& skipped : skippedSources_)
        file.WriteLine(LabelLine(ctrl_.SkippedSourceLabel(), width, skipped));
    file.WriteLine(LabelLine(l.destination, width, destination_));
    if (!bandwidthLimitText_.empty())
        file.WriteLine(LabelLine(ctrl_.BandwidthLimitLabel(), width, bandwidthLimitText_));
    WriteJobLines(file);

    const auto& categories = ctrl_.Categories();
    for (std::size_t c = 0; c < categories.size(); ++c) {
        const LogCtrl::Category& category = categories[c];
        file.WriteLine("");
        for (std::size_t s = 0; s < category.statuses.size(); ++s) {
            file.WriteLine(LabelLine(category.statuses[s].entry.countLabel, category.width,
                                     std::to_string(counts_[c].perStatus[s])));
        }
        file.WriteLine(
            LabelLine(category.totalLabel, category.width, std::to_string(counts_[c].total)));
    }
    if (!ctrl_.ExcludedLabel().empty()) {
        file.WriteLine("");
        file.WriteLine(LabelLine(ctrl_.ExcludedLabel(), DisplayWidth(ctrl_.ExcludedLabel()), std::to_string(excluded_)));
    }
    return file.Finish();
}

bool LogFile::LinesLost() const {
    std::lock_guard lock(logLock);
    return linesLost_;
}

bool LogFile::SummaryWritten() const {
    std::lock_guard lock(logLock);
    return summaryWritten_;
}

bool LogFile::Ended() const {
    std::lock_guard lock(logLock);
    return ended_;
}

std::string LogFile::ResultLogPath() const {
    std::lock_guard lock(logLock);
    return resultLogPath_;
}

std::string LogFile::SummaryLogPath() const {
    std::lock_guard lock(logLock);
    return summaryLogPath_;
}

std::string LogFile::ErrorListPath() const {
    std::lock_guard lock(logLock);
    return errorListPath_;
}

FailureSet LogFile::Failures() const {
    std::lock_guard lock(logLock);
    return failures_;
}

std::int64_t LogFile::Count(int category, int status) const {
    std::lock_guard lock(logLock);
    const auto& categories = ctrl_.Categories();
    for (std::size_t c = 0; c < categories.size(); ++c) {
        if (categories[c].category != category) continue;
        for (std::size_t s = 0; s < categories[c].statuses.size(); ++s) {
            if (categories[c].statuses[s].status == status) return counts_[c].perStatus[s];
        }
    }
    return 0;
}

std::int64_t LogFile::Excluded() const {
    std::lock_guard lock(logLock);
    return excluded_;
}

std::int64_t LogFile::Total(int category) const {
    std::lock_guard lock(logLock);
    const auto& categories = ctrl_.Categories();
    for (std::size_t c = 0; c < categories.size(); ++c) {
        if (categories[c].category == category) return counts_[c].total;
    }
    return 0;
}

}  // namespace velunor
