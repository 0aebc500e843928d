#pragma once
// Copy progress dialog (template 102). The copy thread and the job record are added with
// the copy engine; this class holds the dialog's form.
#include "dialogs/template_dialog.h"

namespace velunor {

class CCopyDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // `remoteDestination`: the destination is a share (server-share icon), not a folder.
    explicit CCopyDlg(bool remoteDestination, QWidget* parent = nullptr);
};

}  // namespace velunor
