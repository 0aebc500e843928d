#pragma once
// Combo boxes of the templates keep their items sorted, ignoring letter case, and adding an
// item never changes what the combo shows.
class QComboBox;
class QString;

namespace velunor {

void InsertSorted(QComboBox* combo, const QString& text);

}  // namespace velunor
