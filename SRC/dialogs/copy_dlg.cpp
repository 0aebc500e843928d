#include "dialogs/copy_dlg.h"

#include "dialogs/stock_icons.h"
#include "ui_copy_dialog.h"

namespace velunor {

CCopyDlg::CCopyDlg(bool remoteDestination, QWidget* parent) : CTemplateDialog(parent) {
    Ui::CopyDialog form;
    form.setupUi(this);
    ApplyTemplate();
    SetControlIcon(1035, LoadStockIcon(StockIcon::ServerShare));
    SetControlIcon(1037, LoadStockIcon(remoteDestination ? StockIcon::ServerShare : StockIcon::Folder));
    SetControlText(1039, QString::number(0ULL));
}

}  // namespace velunor
