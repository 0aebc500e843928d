#include "log/copy_run_log.h"

#include "log/log_vocabulary.h"
#include "res/strings.h"

namespace velunor {

LogCtrl BuildCopyRunLogCtrl(bool recordCopiedFiles, bool preview) {
    LogCtrl ctrl(LoadString(IDS_TIME_FORMAT), LoadString(IDS_LABEL_FORCE_FULL),
                 LoadString(IDS_LABEL_SOURCE), LoadString(IDS_LABEL_DEST),
                 LoadString(IDS_LABEL_START), LoadString(IDS_LABEL_END),
                 LoadString(IDS_LABEL_DURATION), LoadString(IDS_LABEL_RESULT));
    ctrl.AddCategory(CategoryFile, LoadString(IDS_TOTAL_FILES));
    ctrl.AddStatus(CategoryFile, StatusDone, LoadString(IDS_COUNT_FILES_COPIED),
                   LoadString(IDS_ITEM_DONE), recordCopiedFiles);
    ctrl.AddStatus(CategoryFile, StatusSkipped, LoadString(IDS_COUNT_FILES_SKIPPED),
                   LoadString(IDS_ITEM_SKIPPED), recordCopiedFiles);
    ctrl.AddStatus(CategoryFile, StatusError, LoadString(IDS_COUNT_FILES_FAILED),
                   LoadString(IDS_ITEM_ERROR), true);
    ctrl.AddCategory(CategoryFolder, LoadString(IDS_TOTAL_FOLDERS));
    ctrl.AddStatus(CategoryFolder, StatusDone, LoadString(IDS_COUNT_FOLDERS_DONE),
                   LoadString(IDS_ITEM_DONE), recordCopiedFiles);
    ctrl.AddStatus(CategoryFolder, StatusError, LoadString(IDS_COUNT_FOLDERS_FAILED),
                   LoadString(IDS_ITEM_ERROR), true);
    if (preview) ctrl.SetLeadLine(LoadString(IDS_LOG_PREVIEW));
    return ctrl;
}

}  // namespace velunor
