#pragma once
// A verify from the application: a small window that shows it running and stops it on
// 中止, then the message that tells what it found.
#include "engine/verify/verify_run.h"

class QWidget;

namespace velunor {

// Runs `job` (see RunVerifyJob) on a thread of its own while a modal window shows the
// files compared so far, and returns when it has ended, done or stopped. The window's
// stop button, Escape and its close box ask the run to stop; the window stays until
// the run has ended.
VerifyRunResult RunVerifyShowingProgress(QWidget* parent, const VerifyJob& job);

// How the verify ended, its counts and its log, with a button that opens the log.
void ShowVerifyResult(QWidget* parent, const VerifyRunResult& result);

// The sentence of that message: 11063 nothing differs, 11064 something does, 11065 stopped.
int VerifyResultSentenceId(const VerifyTotals& totals);

}  // namespace velunor
