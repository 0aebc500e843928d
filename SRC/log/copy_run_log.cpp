#include "log/copy_run_log.h"

#include "log/error_list.h"
#include "log/log_vocabulary.h"
#include "res/strings.h"

namespace velunor {

LogCtrl BuildCopyRunLogCtrl(bool recordCopiedFiles, bool preview, bool mirror) {
    LogCtrl ctrl(LoadString(IDS_TIME_FORMAT), LoadString(IDS_LABEL_FORCE_FULL),
                 LoadString(IDS_LABEL_SOURCE), LoadString(IDS_LABEL_DEST),
                 LoadString(IDS_LABEL_START), LoadString(IDS_LABEL_END),
                 LoadString(IDS_LABEL_DURATION), LoadString(IDS_LABEL_RESULT));
    ctrl.AddCategory(CategoryFile, LoadString(IDS_TOTAL_FILES));
    // A preview copies nothing: its counts say what a copy would do, and it always lists
    // the files a copy would write, which is what it is run for.
    ctrl.AddStatus(CategoryFile, StatusDone, LoadString(preview ? IDS_COUNT_FILES_TO_COPY : IDS_COUNT_FILES_COPIED),
                   LoadString(IDS_ITEM_DONE), recordCopiedFiles || preview);
    ctrl.AddStatus(CategoryFile, StatusSkipped, LoadString(preview ? IDS_COUNT_FILES_TO_SKIP : IDS_COUNT_FILES_SKIPPED),
                   LoadString(IDS_ITEM_SKIPPED), recordCopiedFiles);
    ctrl.AddStatus(CategoryFile, StatusError, LoadString(IDS_COUNT_FILES_FAILED),
                   LoadString(IDS_ITEM_ERROR), true);
    if (mirror)
        ctrl.AddStatus(CategoryFile, StatusRemoved,
                       LoadString(preview ? IDS_COUNT_FILES_TO_REMOVE : IDS_COUNT_FILES_REMOVED),
                       LoadString(IDS_ITEM_REMOVED), true, false);
    ctrl.AddCategory(CategoryFolder, LoadString(IDS_TOTAL_FOLDERS));
    ctrl.AddStatus(CategoryFolder, StatusDone, LoadString(IDS_COUNT_FOLDERS_DONE),
                   LoadString(IDS_ITEM_DONE), recordCopiedFiles);
    ctrl.AddStatus(CategoryFolder, StatusError, LoadString(IDS_COUNT_FOLDERS_FAILED),
                   LoadString(IDS_ITEM_ERROR), true);
    if (mirror)
        ctrl.AddStatus(CategoryFolder, StatusRemoved,
                       LoadString(preview ? IDS_COUNT_FOLDERS_TO_REMOVE : IDS_COUNT_FOLDERS_REMOVED),
                       LoadString(IDS_ITEM_REMOVED), true, false);
    ctrl.SetSkippedSourceLabel(LoadString(IDS_LABEL_SKIPPED_SOURCE));
    ctrl.SetBandwidthLimitLabel(LoadString(IDS_LABEL_BANDWIDTH_LIMIT));
    ctrl.SetErrorListHeader(ErrorListHeaderLine(
        {LoadString(IDS_COLUMN_PATH), LoadString(IDS_COLUMN_PART), LoadString(IDS_COLUMN_REASON)}));
    ctrl.SetJobLabels(LoadString(IDS_LABEL_JOB_PASS), LoadString(IDS_LABEL_JOB_FIRST_LOG));
    if (preview) ctrl.SetLeadLine(LoadString(IDS_LOG_PREVIEW));
    return ctrl;
}

}  // namespace velunor
