#pragma once
// The passes of a job from the main dialog: each behind its own copy dialog, where the
// user may stop it.
#include "app/app_layer.h"
#include "engine/job/job_run.h"

class QWidget;

namespace velunor {

class CopyDialogPasses : public PassRunner {
public:
    explicit CopyDialogPasses(QWidget* parent) : parent_(parent) {}

    PassEnd RunPass(const std::shared_ptr<CopyJob>& job, int passNumber, bool repeating) override;
    // A stop reaches the passes through the pass that was running.
    bool StopConfirmed() override { return false; }
    bool NumbersPasses() const override { return true; }

private:
    QWidget* parent_;
};

}  // namespace velunor
