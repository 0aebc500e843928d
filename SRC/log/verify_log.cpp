#include "log/verify_log.h"

#include "log/append_file.h"
#include "log/log_format.h"
#include "log/log_names.h"
#include "res/strings.h"

namespace velunor {

namespace {

// Wide enough for the longest label, so the values line up.
constexpr int kLabelWidth = 28;

std::string Label(int id, std::string_view value) { return LabelLine(LoadString(id), kLabelWidth, value); }

}  // namespace

VerifyLog::VerifyLog(const std::string& logFolder, LogTime start, bool compareContent)
    : path_(ClaimLogFile(LogBaseName(TrimLogFolder(logFolder), LoadString(IDS_LOG_STEM), start), kVerifyLogSuffix)) {
    Write(Label(IDS_LABEL_START, FormatLocalTime(LoadString(IDS_TIME_FORMAT), start)));
    Write(Label(IDS_LABEL_VERIFY_CONTENT, LoadString(compareContent ? IDS_ON : IDS_OFF)));
}

void VerifyLog::BeginShare(std::string_view source, std::string_view destination) {
    Write(kRuleLine);
    Write(Label(IDS_LABEL_SOURCE, source));
    Write(Label(IDS_LABEL_DEST, destination));
}

void VerifyLog::Finding(std::string_view word, std::string_view path) { Write(ItemLine(word, path)); }

bool VerifyLog::End(const VerifyTotals& totals, LogTime end) {
    Write(kRuleLine);
    Write(Label(IDS_LABEL_END, FormatLocalTime(LoadString(IDS_TIME_FORMAT), end)));
    Write(Label(IDS_VERIFY_FILES, std::to_string(totals.files)));
    Write(Label(IDS_VERIFY_FOLDERS, std::to_string(totals.folders)));
    Write(Label(IDS_VERIFY_DIFFERENCES, std::to_string(totals.differences)));
    Write(Label(IDS_VERIFY_EXCLUDED, std::to_string(totals.excluded)));
    if (totals.excluding) Write(Label(IDS_LABEL_EXCLUDED, std::to_string(totals.leftOut)));
    Write(Label(IDS_VERIFY_BYTES_READ, std::to_string(totals.bytesRead)));
    const int result = totals.stopped ? IDS_RUN_CANCELLED : totals.differences == 0 ? IDS_VERIFY_MATCH : IDS_VERIFY_DIFFERS;
    Write(Label(IDS_LABEL_RESULT, LoadString(result)));
    return !lost_;
}

void VerifyLog::Write(std::string_view line) {
    // One open per line: a log on a share that goes away loses lines, never the run.
    AppendFile file(path_);
    file.WriteLine(line);
    if (!file.Finish()) lost_ = true;
}

}  // namespace velunor
