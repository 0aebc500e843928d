#pragma once
// Credential prompt for one share (template 104): shows the share's UNC name and user
// name, asks for another user name and password, and optionally lets the user skip it.
#include <QIcon>

#include "dialogs/template_dialog.h"
#include "net/share.h"

namespace velunor {

class CQueryAccountDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // `showSkip` 0 keeps the skip check box hidden.
    CQueryAccountDlg(const CShare& share, int showSkip, QWidget* parent = nullptr);

    // The record as the user confirmed it; fields not edited here come back unchanged.
    CShare GetShare() const { return share; }

    void accept() override;

private:
    void OnUserNameChanged();
    void OnSkipClicked();

    CShare share;
    int showSkip;
};

}  // namespace velunor
