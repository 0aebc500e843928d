#include "dialogs/template_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QVariant>

#include "dialogs/white_colouring.h"
#include "dialogs/window_messages.h"

namespace velunor {

namespace {

// A label, check box or radio button whose text needs more room than its template gives
// (the templates were measured with a narrower font) grows away from its aligned edge
// instead of cutting its text off.
QRect GrownToFitText(const QWidget* control, QRect rect) {
    const auto* label = qobject_cast<const QLabel*>(control);
    const bool textButton = qobject_cast<const QCheckBox*>(control) != nullptr ||
                            qobject_cast<const QRadioButton*>(control) != nullptr;
    if ((label == nullptr || label->text().isEmpty()) && !textButton) return rect;
    const int missing = control->sizeHint().width() - rect.width();
    if (missing <= 0) return rect;
    const Qt::Alignment alignment = label != nullptr ? label->alignment() : Qt::AlignLeft;
    if (alignment & Qt::AlignHCenter) {
        rect.adjust(-(missing / 2), 0, missing - missing / 2, 0);
    } else if (alignment & Qt::AlignRight) {
        rect.setLeft(rect.left() - missing);
    } else {
        rect.setWidth(rect.width() + missing);
    }
    return rect;
}

}  // namespace

CTemplateDialog::CTemplateDialog(QWidget* parent)
    : QDialog(parent), postBox(std::make_shared<WindowPostBox>(this)) {}

CTemplateDialog::~CTemplateDialog() { postBox->Detach(); }

platform::MessageTarget& CTemplateDialog::MessageWindow() const { return *postBox; }

std::shared_ptr<platform::MessageTarget> CTemplateDialog::SharedMessageWindow() const { return postBox; }

bool CTemplateDialog::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::EventType()) {
        const auto* posted = static_cast<WindowMessageEvent*>(event);
        OnWindowMessage(posted->message, posted->wParam, posted->lParam);
        return true;
    }
    return QDialog::event(event);
}

void CTemplateDialog::OnWindowMessage(uint32_t, uintptr_t, intptr_t) {}

void CTemplateDialog::ApplyTemplate() {
    setFont(TemplateFont(font(), font().pointSize()));
    baseUnits = BaseUnitsOf(font());
    LayOutControls();
    IndexControls();
    ApplyWhiteColouring(this);
}

void CTemplateDialog::LayOutControls() {
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const QVariant dlu = child->property("dluRect");
        if (!dlu.isValid()) continue;
        const QRect dluRect = dlu.toRect();
        QRect rect = DluToPixels(dluRect, baseUnits);
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            // A combo box's template height includes its open list; closed, it is one line.
            const int closedDlu = 14;
            rect.setHeight(child->sizeHint().height());
            const int listPixels = DluToPixelsY(dluRect.height() - closedDlu, baseUnits);
            const int rowPixels = combo->fontMetrics().height() + 2;
            combo->setMaxVisibleItems(qMax(1, listPixels / qMax(1, rowPixels)));
        }
        child->setGeometry(GrownToFitText(child, rect));
    }
    const QVariant dluSize = property("dluSize");
    if (dluSize.isValid()) setFixedSize(DluToPixels(dluSize.toSize(), baseUnits));
}

void CTemplateDialog::IndexControls() {
    controls.clear();
    controlOrder.clear();
    // Creation order of the form is its tab order.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        bool ok = false;
        const int id = child->property("controlId").toInt(&ok);
        if (!ok) continue;
        controls.insert(id, child);
        controlOrder.append(id);
    }
}

QWidget* CTemplateDialog::Control(int id) const { return controls.value(id, nullptr); }

QList<int> CTemplateDialog::ControlIds() const { return controlOrder; }

int CTemplateDialog::TemplateId() const { return property("templateId").toInt(); }

void CTemplateDialog::EnableControl(int id, bool enable) {
    if (QWidget* control = Control(id)) control->setEnabled(enable);
}

bool CTemplateDialog::IsControlEnabled(int id) const {
    const QWidget* control = Control(id);
    return control != nullptr && control->isEnabled();
}

void CTemplateDialog::ShowControl(int id, bool show) {
    if (QWidget* control = Control(id)) control->setVisible(show);
}

QString CTemplateDialog::ControlText(int id) const {
    const QWidget* control = Control(id);
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control)) return combo->currentText();
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return QString();
}

void CTemplateDialog::SetControlText(int id, const QString& text) {
    QWidget* control = Control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control)) combo->setEditText(text);
    else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control)) button->setText(text);
}

bool CTemplateDialog::IsChecked(int id) const {
    const auto* button = ControlAs<QAbstractButton>(id);
    return button != nullptr && button->isChecked();
}

void CTemplateDialog::SetChecked(int id, bool checked) {
    if (auto* button = ControlAs<QAbstractButton>(id)) button->setChecked(checked);
}

void CTemplateDialog::SetControlIcon(int id, const QIcon& icon) {
    auto* label = ControlAs<QLabel>(id);
    if (label == nullptr) return;
    if (icon.isNull()) {
        label->clear();
        return;
    }
    const bool small = label->property("iconSize").toString() == QLatin1String("small");
    const int side = style()->pixelMetric(small ? QStyle::PM_SmallIconSize : QStyle::PM_LargeIconSize);
    label->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
}

}  // namespace velunor

namespace velunor {

void CTemplateDialog::FocusFirstEmpty(std::initializer_list<int> ids) {
    QWidget* target = nullptr;
    for (int id : ids) {
        target = Control(id);
        if (ControlText(id).isEmpty()) break;
    }
    if (target) target->setFocus();
}

}  // namespace velunor
