#pragma once
// The vocabulary and layout of a run's logs: the time format, the header
// labels and the registered categories and statuses with their labels, item
// words and write flags, plus the column widths derived from them.
// A plain value: copies are independent.
#include <string>
#include <utility>
#include <vector>

namespace velunor {

struct HeaderLabels {
    std::string forceFull;
    std::string source;
    std::string destination;
    std::string start;
    std::string end;
    std::string duration;
    std::string result;
};

struct StatusEntry {
    std::string countLabel;  // label of the status's count line in the summary
    std::string itemWord;    // word at the start of the status's item line
    bool write = false;      // whether an outcome gets an item line (always counted)
    // Whether an outcome counts in its category's total too (a removal is no entry of
    // the source, so it does not).
    bool inTotal = true;
};

class LogCtrl {
public:
    struct Status {
        int status;
        StatusEntry entry;
    };
    struct Category {
        int category;
        std::string totalLabel;
        int width;  // widest of the total label and the count labels
        std::vector<Status> statuses;  // in registration order
    };

    LogCtrl(std::string timeFormat, std::string forceFullLabel, std::string sourceLabel,
            std::string destinationLabel, std::string startLabel, std::string endLabel,
            std::string durationLabel, std::string resultLabel);

    // Registers a category. Adding a category a second time changes nothing.
    void AddCategory(int category, std::string totalLabel);

    // Registers a status of an added category (ignored for an unknown one).
    // Adding the same pair again replaces its entry but keeps its place.
    void AddStatus(int category, int status, std::string countLabel, std::string itemWord,
                   bool writeFlag, bool inTotal = true);

    // A line the result log starts with, before its header, and the summary before its
    // first line; none unless set.
    void SetLeadLine(std::string line) { leadLine_ = std::move(line); }
    const std::string& LeadLine() const { return leadLine_; }
    // The labels of the lines that place a pass in its repeating job.
    void SetJobLabels(std::string passLabel, std::string firstLogLabel) {
        jobPassLabel_ = std::move(passLabel);
        jobFirstLogLabel_ = std::move(firstLogLabel);
    }
    const std::string& JobPassLabel() const { return jobPassLabel_; }
    const std::string& JobFirstLogLabel() const { return jobFirstLogLabel_; }
    // The first line of the error list, written before its first item; none unless set.
    void SetErrorListHeader(std::string line) { errorListHeader_ = std::move(line); }
    const std::string& ErrorListHeader() const { return errorListHeader_; }
    // The label of a summary line naming a share the run left out.
    void SetSkippedSourceLabel(std::string label) { skippedSourceLabel_ = std::move(label); }
    const std::string& SkippedSourceLabel() const { return skippedSourceLabel_; }
    // The label of the summary's count of entries the job's patterns left out; no
    // such line unless set (a job without patterns).
    void SetExcludedLabel(std::string label) { excludedLabel_ = std::move(label); }
    const std::string& ExcludedLabel() const { return excludedLabel_; }
    // The label of the summary line stating a run's bandwidth limit.
    void SetBandwidthLimitLabel(std::string label) { bandwidthLimitLabel_ = std::move(label); }
    const std::string& BandwidthLimitLabel() const { return bandwidthLimitLabel_; }

    const std::string& TimeFormat() const { return timeFormat_; }
    const HeaderLabels& Labels() const { return labels_; }
    int HeaderWidth() const { return headerWidth_; }
    const std::vector<Category>& Categories() const { return categories_; }

    // The entry of a registered pair, or nullptr.
    const StatusEntry* FindEntry(int category, int status) const;
    // The width of a registered category's count lines, or 0.
    int CategoryWidth(int category) const;

private:
    Category* FindCategory(int category);
    const Category* FindCategory(int category) const;

    std::string timeFormat_;
    HeaderLabels labels_;
    int headerWidth_ = 0;
    std::vector<Category> categories_;
    std::string leadLine_;
    std::string skippedSourceLabel_;
    std::string excludedLabel_;
    std::string bandwidthLimitLabel_;
    std::string errorListHeader_;
    std::string jobPassLabel_;
    std::string jobFirstLogLabel_;
};

}  // namespace velunor
