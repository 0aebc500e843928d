#include "dialogs/white_colouring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QPalette>
#include <QProgressBar>
#include <QScrollBar>
#include <QWidget>

namespace velunor {

namespace {

QPalette ExplicitCopy(const QPalette& source) {
    QPalette copy;
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            copy.setColor(g, r, source.color(g, r));
        }
    }
    return copy;
}

}  // namespace

bool KeepsPlatformColours(const QWidget* control) {
    return qobject_cast<const QAbstractItemView*>(control) != nullptr ||
           qobject_cast<const QComboBox*>(control) != nullptr ||
           qobject_cast<const QDateTimeEdit*>(control) != nullptr ||
           qobject_cast<const QProgressBar*>(control) != nullptr ||
           qobject_cast<const QScrollBar*>(control) != nullptr;
}

void ApplyWhiteColouring(QWidget* dialog) {
    QPalette white = dialog->palette();
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        white.setColor(QPalette::All, role, Qt::white);
    dialog->setPalette(white);
    dialog->setAutoFillBackground(true);

    // A palette whose every colour is set explicitly stops the dialog's white from reaching
    // the control and its own parts.
    const auto children = dialog->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (KeepsPlatformColours(child)) child->setPalette(ExplicitCopy(QApplication::palette(child)));
    }
}

}  // namespace velunor
