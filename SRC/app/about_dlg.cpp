#include "app/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "dialogs/stock_icons.h"
#include "res/version.h"
#include "ui_about_dialog.h"

namespace velunor {

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(parent) {
    Ui::AboutDialog form;
    form.setupUi(this);
    ApplyTemplate();
    // The number is the project's, from CMakeLists.txt; the template holds none.
    form.versionText->setText(QStringLiteral("Velunor, Version " VELUNOR_VERSION));
    const int side = style()->pixelMetric(QStyle::PM_LargeIconSize);
    form.appIcon->setPixmap(AppIcon().pixmap(QSize(side, side), devicePixelRatioF()));
    connect(form.okButton, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace velunor
