#include "dialogs/stock_icons.h"

#include <QApplication>
#include <QStyle>

// Resources of a static library have to be registered by name, outside any namespace.
static void RegisterBundledResources() { Q_INIT_RESOURCE(velunor); }

namespace velunor {

namespace {

void EnsureIconSources() {
    static const bool ready = [] {
        RegisterBundledResources();
        // A bare X session reports no theme, or only hicolor, which lacks most of these
        // names; Adwaita is the theme most desktops install alongside.
        if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == QLatin1String("hicolor"))
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)ready;
}

// Theme names for each icon, best first.
QStringList ThemeNames(StockIcon which) {
    switch (which) {
        case StockIcon::Server: return {QStringLiteral("network-server")};
        case StockIcon::ServerShare: return {QStringLiteral("folder-remote"), QStringLiteral("network-workgroup")};
        case StockIcon::Users: return {QStringLiteral("system-users"), QStringLiteral("user-info")};
        case StockIcon::Key: return {QStringLiteral("dialog-password"), QStringLiteral("channel-secure")};
        case StockIcon::Find: return {QStringLiteral("edit-find"), QStringLiteral("system-search")};
        case StockIcon::Folder: return {QStringLiteral("folder")};
        case StockIcon::Question: return {QStringLiteral("dialog-question")};
    }
    return {};
}

}  // namespace

QIcon AppIcon() {
    EnsureIconSources();
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/velunor/velunor-%1.png").arg(size), QSize(size, size));
    return icon;
}

QIcon LoadStockIcon(StockIcon which) {
    EnsureIconSources();
    for (const QString& name : ThemeNames(which)) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull() && !icon.availableSizes().isEmpty()) return icon;
        if (!icon.isNull() && !icon.pixmap(32).isNull()) return icon;
    }
    if (which == StockIcon::Question && qApp != nullptr) {
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion);
        if (!icon.isNull()) return icon;
    }
    return AppIcon();
}

}  // namespace velunor
