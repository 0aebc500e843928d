#include "dialogs/sorted_combo.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace velunor {

void InsertSorted(QComboBox* combo, const QString& text) {
    int row = 0;
    while (row < combo->count() && QString::compare(combo->itemText(row), text, Qt::CaseInsensitive) <= 0) ++row;
    const QSignalBlocker blocker(combo);
    const int current = combo->currentIndex();
    const QString shown = combo->currentText();
    combo->insertItem(row, text);
    // Qt selects the first item put into an empty combo; the templates' combos do not.
    combo->setCurrentIndex(current < 0 ? -1 : (current >= row ? current + 1 : current));
    if (combo->isEditable()) combo->setEditText(shown);
}

}  // namespace velunor

namespace velunor {

bool SortedListItem::operator<(const QListWidgetItem& other) const {
    return QString::compare(text(), other.text(), Qt::CaseInsensitive) < 0;
}

}  // namespace velunor
