#include "log/log_ctrl.h"

#include <algorithm>
#include <utility>

#include "log/log_text.h"

namespace velunor {

LogCtrl::LogCtrl(std::string timeFormat, std::string forceFullLabel, std::string sourceLabel,
                 std::string destinationLabel, std::string startLabel, std::string endLabel,
                 std::string durationLabel, std::string resultLabel)
    : timeFormat_(std::move(timeFormat)),
      labels_{std::move(forceFullLabel), std::move(sourceLabel), std::move(destinationLabel),
              std::move(startLabel),     std::move(endLabel),    std::move(durationLabel),
              std::move(resultLabel)} {
    for (const std::string* label : {&labels_.forceFull, &labels_.source, &labels_.destination,
                                     &labels_.start, &labels_.end, &labels_.duration,
                                     &labels_.result}) {
        headerWidth_ = std::max(headerWidth_, DisplayWidth(*label));
    }
}

void LogCtrl::AddCategory(int category, std::string totalLabel) {
    if (FindCategory(category) != nullptr) return;
    const int width = DisplayWidth(totalLabel);
    categories_.push_back(Category{category, std::move(totalLabel), width, {}});
}

void LogCtrl::AddStatus(int category, int status, std::string countLabel, std::string itemWord,
                        bool writeFlag, bool inTotal) {
    Category* c = FindCategory(category);
    if (c == nullptr) return;
    c->width = std::max(c->width, DisplayWidth(countLabel));
    StatusEntry entry{std::move(countLabel), std::move(itemWord), writeFlag, inTotal};
    auto it = std::find_if(c->statuses.begin(), c->statuses.end(),
                           [status](const Status& s) { return s.status == status; });
    if (it != c->statuses.end()) {
        it->entry = std::move(entry);
    } else {
        c->statuses.push_back(Status{status, std::move(entry)});
    }
}

const StatusEntry* LogCtrl::FindEntry(int category, int status) const {
    const Category* c = FindCategory(category);
    if (c == nullptr) return nullptr;
    for (const Status& s : c->statuses) {
        if (s.status == status) return &s.entry;
    }
    return nullptr;
}

int LogCtrl::CategoryWidth(int category) const {
    const Category* c = FindCategory(category);
    return c == nullptr ? 0 : c->width;
}

LogCtrl::Category* LogCtrl::FindCategory(int category) {
    for (Category& c : categories_) {
        if (c.category == category) return &c;
    }
    return nullptr;
}

const LogCtrl::Category* LogCtrl::FindCategory(int category) const {
    return const_cast<LogCtrl*>(this)->FindCategory(category);
}

}  // namespace velunor
