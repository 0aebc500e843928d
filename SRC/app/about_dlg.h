#pragma once
// The about box, template 100.
#include "app/app_layer.h"
#include "dialogs/template_dialog.h"

namespace velunor {

class CAboutDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace velunor
