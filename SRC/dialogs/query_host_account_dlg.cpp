/*
 * Asks for a user name and password for one host and keeps OK disabled while the name is empty.
 * The members change only in accept, so after a cancel UserName still returns the name passed in
 * and Password is empty.
 */
#include "dialogs/query_host_account_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "dialogs/prompt_font.h"
#include "dialogs/stock_icons.h"
#include "ui_query_host_account_dialog.h"

namespace velunor {

namespace {
enum : int { IDOK_ = 1, IDCANCEL_ = 2, kQuestionIcon = 1030, kServerIcon = 1049, kUsersIcon = 1028,
             kKeyIcon = 1029, kHost = 1050, kUserName = 1051, kPassword = 1052 };
}

CQueryHostAccountDlg::CQueryHostAccountDlg(const QString& hostIn, const QString& userNameIn, QWidget* parent)
    : CTemplateDialog(parent), host(hostIn), userName(userNameIn) {
    Ui::QueryHostAccountDialog form;
    form.setupUi(this);
    ApplyTemplate();

    SetControlIcon(kQuestionIcon, LoadStockIcon(StockIcon::Question));
    SetControlIcon(kServerIcon, LoadStockIcon(StockIcon::Server));
    SetControlIcon(kUsersIcon, LoadStockIcon(StockIcon::Users));
    SetControlIcon(kKeyIcon, LoadStockIcon(StockIcon::Key));
    SetControlText(kHost, host);
    SetControlText(kUserName, userName);
    // Set by hand because textChanged is not connected yet when the name is filled in.
    EnableControl(IDOK_, !userName.isEmpty());
    for (int id : {kHost, kUserName, kPassword}) Control(id)->setFont(PromptFont(font()));
    // The password field always starts empty, so focus has somewhere to go even when a name was
    // given.
    FocusFirstEmpty({kUserName, kPassword});

    connect(ControlAs<QLineEdit>(kUserName), &QLineEdit::textChanged, this,
            [this] { EnableControl(IDOK_, !ControlText(kUserName).isEmpty()); });
    connect(ControlAs<QPushButton>(IDOK_), &QPushButton::clicked, this, &CQueryHostAccountDlg::accept);
    connect(ControlAs<QPushButton>(IDCANCEL_), &QPushButton::clicked, this, &CQueryHostAccountDlg::reject);
}

// The fields are read before the base class ends the dialog, so the getters are up to date once
// the caller sees the result.
void CQueryHostAccountDlg::accept() {
    userName = ControlText(kUserName);
    password = ControlText(kPassword);
    CTemplateDialog::accept();
}

}  // namespace velunor
