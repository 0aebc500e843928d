#pragma once
// Credential prompt for a host whose shares could not be listed (template 105).
#include <QString>

#include "dialogs/template_dialog.h"

namespace velunor {

class CQueryHostAccountDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // `userName`: the name already tried for the host, shown for correction; may be empty.
    CQueryHostAccountDlg(const QString& host, const QString& userName, QWidget* parent = nullptr);

    QString UserName() const { return userName; }
    QString Password() const { return password; }

    void accept() override;

private:
    QString host;
    QString userName;
    QString password;
};

}  // namespace velunor
