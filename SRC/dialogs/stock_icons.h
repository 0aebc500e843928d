#pragma once
// Icons that the dialogs show: taken from the desktop's icon theme, with the bundled
// application icon where the theme has none.
#include <QIcon>

namespace velunor {

enum class StockIcon { Server, ServerShare, Users, Key, Find, Folder, Question };

// The application icon, bundled with the program (never null).
QIcon AppIcon();

// The desktop's icon for `which`; AppIcon() when the desktop has none.
QIcon LoadStockIcon(StockIcon which);

}  // namespace velunor
