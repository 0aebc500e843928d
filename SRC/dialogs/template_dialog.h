#pragma once
// Base of every dialog built from a template: after the derived class has set up its form,
// ApplyTemplate() lays the controls out from their dialog-unit geometry (the `dluRect`
// property of each control, `dluSize` of the dialog) with the template's font, colours the
// dialog white and indexes the controls by the number they carry (`controlId`), so code
// and tests reach a control by its number: Control(1001).
#include <QDialog>
#include <initializer_list>
#include <QHash>
#include <QIcon>
#include <cstdint>
#include <memory>

#include "dialogs/dialog_units.h"
#include "platform/messages.h"

class QAbstractButton;
class QString;

namespace velunor {

class WindowPostBox;

class CTemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit CTemplateDialog(QWidget* parent = nullptr);
    ~CTemplateDialog() override;

    // Where this dialog's workers post their messages; handled by OnWindowMessage on the
    // dialog's thread. Holders may keep it past the dialog: posts then go nowhere.
    platform::MessageTarget& MessageWindow() const;
    std::shared_ptr<platform::MessageTarget> SharedMessageWindow() const;

    // The control carrying `id`, or nullptr when the template has none.
    QWidget* Control(int id) const;
    template <class T>
    T* ControlAs(int id) const {
        return qobject_cast<T*>(Control(id));
    }
    // The numbers of the template's controls, in tab order.
    QList<int> ControlIds() const;

    // The template number of the form (100 to 106).
    int TemplateId() const;
    const DialogBaseUnits& BaseUnits() const { return baseUnits; }

    // Small conveniences over Control(id); an absent control is ignored.
    void EnableControl(int id, bool enable);
    bool IsControlEnabled(int id) const;
    void ShowControl(int id, bool show);
    // Text of an edit, a combo box, a label or a button.
    QString ControlText(int id) const;
    void SetControlText(int id, const QString& text);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    // Puts `icon` into icon control `id` at the large (32) or small (16) icon size that the
    // control asks for; a null icon leaves the control empty.
    void SetControlIcon(int id, const QIcon& icon);
    // Puts the focus, for when the dialog opens, into the first of `ids` whose text is
    // empty, or into the last of them when none is.
    void FocusFirstEmpty(std::initializer_list<int> ids);

protected:
    void ApplyTemplate();
    bool event(QEvent* event) override;
    // A message a worker posted; the default ignores it.
    virtual void OnWindowMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    void LayOutControls();
    void IndexControls();

    DialogBaseUnits baseUnits;
    QHash<int, QWidget*> controls;
    QList<int> controlOrder;
    std::shared_ptr<WindowPostBox> postBox;
};

}  // namespace velunor
