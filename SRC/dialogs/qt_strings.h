#pragma once
// The string table's texts as the dialogs use them.
#include <QString>

#include "res/strings.h"

namespace velunor {

inline QString UiText(int id) { return QString::fromStdString(LoadString(id)); }

}  // namespace velunor
