#pragma once
// Progress dialog of the share-access check (template 101). The check's worker is added
// with the share connection; this class holds the dialog's form.
#include "dialogs/template_dialog.h"

namespace velunor {

class CCheckAccountDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CCheckAccountDlg(QWidget* parent = nullptr);
};

}  // namespace velunor
