/*
 * Loads the error list into a read-only table once, in the constructor, and turns its rows back
 * into text for the clipboard. The copy button and the copy key both lead to CopyToClipboard,
 * which gets its text from CopiedText. That reads the table and not the file, so a copy matches
 * what is on screen even if the file has changed since.
 */
#include "dialogs/error_list_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "dialogs/qt_strings.h"
#include "log/error_list.h"

namespace velunor {

CErrorListDlg::CErrorListDlg(QWidget* parent, const QString& errorListPath, int maxRows) : QDialog(parent) {
    setWindowTitle(UiText(IDS_APP_TITLE));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(this);
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels({UiText(IDS_COLUMN_PATH), UiText(IDS_COLUMN_PART), UiText(IDS_COLUMN_REASON)});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    // maxRows must not be negative: the cast would turn -1 into a huge limit.
    const auto lines = ReadErrorListLines(errorListPath.toStdString(), static_cast<size_t>(maxRows));
    table_->setRowCount(static_cast<int>(lines.size()));
    for (int row = 0; row < static_cast<int>(lines.size()); ++row) {
        const ErrorListEntry entry = SplitErrorListLine(lines[static_cast<size_t>(row)]);
        // Every row gets an item in all three columns, which CopiedText relies on when it
        // dereferences item() unchecked. The table owns the items.
        table_->setItem(row, 0, new QTableWidgetItem(QString::fromStdString(entry.path)));
        table_->setItem(row, 1, new QTableWidgetItem(QString::fromStdString(entry.part)));
        table_->setItem(row, 2, new QTableWidgetItem(QString::fromStdString(entry.reason)));
    }
    table_->resizeColumnsToContents();
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* copy = buttons->addButton(UiText(IDS_COPY_ERRORS), QDialogButtonBox::ActionRole);
    connect(copy, &QPushButton::clicked, this, &CErrorListDlg::CopyToClipboard);
    // Close has the reject role, so its click arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    auto* shortcut = new QShortcut(QKeySequence::Copy, table_);
    connect(shortcut, &QShortcut::activated, this, &CErrorListDlg::CopyToClipboard);
    resize(900, 420);
}

QString CErrorListDlg::CopiedText() const {
    // The set puts the rows in table order, whatever order they were selected in: picking row 5
    // and then row 2 copies 2 before 5.
    std::set<int> rows;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows()) rows.insert(index.row());
    if (rows.empty())
        for (int row = 0; row < table_->rowCount(); ++row) rows.insert(row);
    QStringList lines;
    for (int row : rows) {
        QStringList fields;
        for (int column = 0; column < 3; ++column) fields << table_->item(row, column)->text();
        lines << fields.join(QLatin1Char('\t'));
    }
    // The last line ends in a newline too, but an empty table gives an empty string and not a lone
    // newline.
    return lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void CErrorListDlg::CopyToClipboard() const { QApplication::clipboard()->setText(CopiedText()); }

}  // namespace velunor
