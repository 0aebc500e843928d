#include "app/copy_dialog_passes.h"

#include "dialogs/copy_dlg.h"

namespace velunor {

PassEnd CopyDialogPasses::RunPass(const std::shared_ptr<CopyJob>& job, int passNumber, bool repeating) {
    CCopyDlg copy(parent_, job);
    copy.SetPassNumber(passNumber, repeating);
    const bool accepted = copy.exec() == QDialog::Accepted;
    // The copy dialog reports a stop confirmed while its pass was ending too.
    return PassEnd{.stopped = copy.StopConfirmed(), .stopCameLate = copy.StopCameLate(), .differences = accepted};
}

}  // namespace velunor
