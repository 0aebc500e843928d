/*
 * Fills the prompt from its own copy of the share and writes the edits back to that copy only in
 * accept, so after a cancel GetShare still returns the record as it was passed in. Between the
 * two, the handlers keep OK enabled only while there is a user name or the skip box is ticked.
 */
#include "dialogs/query_account_dlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/prompt_font.h"
#include "dialogs/stock_icons.h"
#include "ui_query_account_dialog.h"

namespace velunor {

namespace {
enum : int { IDOK_ = 1, IDCANCEL_ = 2, kQuestionIcon = 1030, kShareIcon = 1027, kUsersIcon = 1028,
             kKeyIcon = 1029, kSharePath = 1031, kUserName = 1032, kPassword = 1033, kSkip = 1034 };
}

CQueryAccountDlg::CQueryAccountDlg(const CShare& shareIn, int showSkipIn, QWidget* parent)
    : CTemplateDialog(parent), share(shareIn), showSkip(showSkipIn) {
    Ui::QueryAccountDialog form;
    // This creates the controls that all later calls look up by id, so it comes first. The form
    // object itself can go out of scope because the dialog owns the widgets.
    form.setupUi(this);
    ApplyTemplate();

    SetControlIcon(kQuestionIcon, LoadStockIcon(StockIcon::Question));
    SetControlIcon(kShareIcon, LoadStockIcon(StockIcon::ServerShare));
    SetControlIcon(kUsersIcon, LoadStockIcon(StockIcon::Users));
    SetControlIcon(kKeyIcon, LoadStockIcon(StockIcon::Key));
    SetControlText(kSharePath, QString::fromStdString(share.remoteName));
    SetControlText(kUserName, QString::fromStdString(share.userName));
    // A password is never shown again.
    SetControlText(kPassword, QString());
    // The signals are connected further down, so filling in the name does not run
    // OnUserNameChanged and the first state of OK is set here.
    EnableControl(IDOK_, !share.userName.empty());
    for (int id : {kSharePath, kUserName, kPassword}) Control(id)->setFont(PromptFont(font()));
    ShowControl(kSkip, showSkip != 0);
    FocusFirstEmpty({kUserName, kPassword});

    connect(ControlAs<QLineEdit>(kUserName), &QLineEdit::textChanged, this, &CQueryAccountDlg::OnUserNameChanged);
    connect(ControlAs<QCheckBox>(kSkip), &QCheckBox::clicked, this, &CQueryAccountDlg::OnSkipClicked);
    connect(ControlAs<QPushButton>(IDOK_), &QPushButton::clicked, this, &CQueryAccountDlg::accept);
    connect(ControlAs<QPushButton>(IDCANCEL_), &QPushButton::clicked, this, &CQueryAccountDlg::reject);
}

void CQueryAccountDlg::OnUserNameChanged() { EnableControl(IDOK_, !ControlText(kUserName).isEmpty()); }

// Skipping needs no name, so OK is enabled at once; unticking makes it depend on the name again.
// The clicked signal comes from user clicks and not from setChecked, so code that ticks the box
// must update these controls itself.
void CQueryAccountDlg::OnSkipClicked() {
    const bool skip = IsChecked(kSkip);
    EnableControl(kUserName, !skip);
    EnableControl(kPassword, !skip);
    EnableControl(IDOK_, skip || !ControlText(kUserName).isEmpty());
}

void CQueryAccountDlg::accept() {
    share.userName = ControlText(kUserName).toStdString();
    share.password = ControlText(kPassword).toStdString();
    // A hidden check box never counts as a skip.
    share.skip = (showSkip != 0 && IsChecked(kSkip)) ? 1 : 0;
    CTemplateDialog::accept();
}

}  // namespace velunor
