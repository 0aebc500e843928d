#pragma once
// What the Execute command reports once its passes are over: message 10005 and below it
// how the last pass ended, its file counts and its summary log, with a button that opens
// its result log.
#include <QString>
#include <cstdint>

class QWidget;

namespace velunor {

struct PassOutcome {
    int passes = 0;      // passes run; 0 when none started
    int runResult = 0;   // of the last pass: 0 done, 1 failures, 2 stopped
    uint64_t filesCopied = 0;
    uint64_t filesSkipped = 0;
    uint64_t filesFailed = 0;
    uint64_t foldersNotListed = 0;  // their contents are in no count
    QString resultLogPath;
    QString summaryLogPath;
};

// The lines below the sentence; empty when no pass ran.
QString OutcomeDetails(const PassOutcome& outcome);

// Shows the outcome: the information icon after a clean last pass, the warning icon after
// failures or a stop. Opens the result log when the user asks for it.
void ShowOutcome(QWidget* parent, const PassOutcome& outcome);

}  // namespace velunor
