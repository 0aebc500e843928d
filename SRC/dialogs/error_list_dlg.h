#pragma once
// The failed items of a pass with what failed and why, in a table that can be copied
// (the selection, or everything with the copy button) as tab-separated lines.
#include <QDialog>
#include <QString>

class QTableWidget;

namespace velunor {

class CErrorListDlg : public QDialog {
    Q_OBJECT
public:
    // Shows at most `maxRows` lines of the error list at `errorListPath`.
    CErrorListDlg(QWidget* parent, const QString& errorListPath, int maxRows = 100000);
    QTableWidget* Table() const { return table_; }
    // The selected rows (all rows when none is selected) as the clipboard gets them.
    QString CopiedText() const;
    void CopyToClipboard() const;

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace velunor
