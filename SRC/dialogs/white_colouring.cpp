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

    // A palette set on a child stops the dialog's from reaching it and its own children.
    const auto children = dialog->findChildren<QWidget*>();
    for (QWidget* child : children) {
        if (KeepsPlatformColours(child)) child->setPalette(QApplication::palette(child));
    }
}

}  // namespace velunor
