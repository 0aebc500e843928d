#pragma once
// What the Execute command reports once its passes are over: a sentence that says how the
// job ended (完了, エラー or 中止), below it why a repetition ended, how the last pass
// ended, its file counts, the totals of all passes and its summary log, with a button
// that opens its result log.
#include "app/app_layer.h"
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "engine/job/pass_loop.h"
#include "engine/base/run_result.h"
#include "engine/verify/verify_run.h"

class QWidget;

namespace velunor {

struct JobOutcome {
    int passes = 0;      // passes run; 0 when none started
    RunResult runResult = RunResult::Done;  // of the last pass
    PassesEnd end = PassesEnd::Once;
    int maxPasses = kDefaultMaxPasses;  // the limit the repetition had
    uint64_t filesCopied = 0;
    uint64_t filesSkipped = 0;
    uint64_t filesFailed = 0;
    uint64_t bytesCopied = 0;  // by the last pass
    uint64_t foldersNotListed = 0;  // their contents are in no count
    uint64_t totalFilesCopied = 0;  // over all passes
    uint64_t totalBytesCopied = 0;
    QString resultLogPath;
    QString summaryLogPath;
    QString errorListPath;  // empty when the last pass failed on nothing
    // The same shares and destination for 移行先を検証; none: no such button.
    std::optional<VerifyJob> verify;
    bool preview = false;   // the pass wrote nothing at the destination
    // A mirror: what it removed over all passes (a preview: would remove) is shown.
    bool mirror = false;
    uint64_t totalFilesRemoved = 0;
    uint64_t totalFoldersRemoved = 0;
    // Shares of the job skipped at the access check, UNC names: not copied at all.
    QStringList skippedShares;
};

// The outcome of a series of passes whose last one wrote these logs.
JobOutcome OutcomeOf(const PassSeries& series, int maxPasses, const QString& resultLogPath,
                      const QString& summaryLogPath, const QString& errorListPath = {});

// The sentence: 10005 only when the job ended 完了; 10016 after failures, 10015 after a stop;
// 10024 for a preview however it ended (the lines below say how).
int OutcomeSentenceId(const JobOutcome& outcome);

// The lines below the sentence; empty when no pass ran.
QString OutcomeDetails(const JobOutcome& outcome);

// Shows the outcome: the information icon after a clean job, the warning icon after
// failures or a stop. Opens the result log, lists the failed items, or verifies the
// destination (its content too when the message's check box is ticked), when the user asks.
void ShowOutcome(QWidget* parent, const JobOutcome& outcome);

}  // namespace velunor
