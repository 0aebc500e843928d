#include "dialogs/check_account_dlg.h"

#include "dialogs/stock_icons.h"
#include "ui_check_account_dialog.h"

namespace velunor {

CCheckAccountDlg::CCheckAccountDlg(QWidget* parent) : CTemplateDialog(parent) {
    Ui::CheckAccountDialog form;
    form.setupUi(this);
    ApplyTemplate();
    SetControlIcon(1027, LoadStockIcon(StockIcon::ServerShare));
}

}  // namespace velunor
