#pragma once
// Lists of the templates keep their items sorted, ignoring letter case: combo boxes, where
// adding an item never changes what the combo shows, and the sorted list boxes.
#include <QListWidgetItem>

class QComboBox;
class QString;

namespace velunor {

void InsertSorted(QComboBox* combo, const QString& text);

// An item of a sorted list box that sorts like the combo boxes' items.
class SortedListItem : public QListWidgetItem {
public:
    explicit SortedListItem(const QString& text) : QListWidgetItem(text) {}
    bool operator<(const QListWidgetItem& other) const override;
};

}  // namespace velunor
