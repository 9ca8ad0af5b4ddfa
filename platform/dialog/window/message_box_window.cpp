/*
 * Fills the toolkit's message box from the dialog's controls: buttons become its buttons, and the
 * texts of the others are joined into its message. ids_, filled in the constructor, leads from a
 * clicked button to the id the dialog knows. Answers go to the dialog first and then to settle_,
 * while sync() brings changed texts and button states back.
 */
#include "message_box_window.h"

#include "dialog_units.h"

#include <QPushButton>

namespace kesta_window {
namespace {

using platform::dialog::ControlKind;
using platform::dialog::ControlState;

// The role tells the toolkit how to arrange and treat a button; the answer itself goes by id, so
// buttons other than OK and Cancel can share one role.
QMessageBox::ButtonRole role_of(int id) {
    if (id == platform::window::id_ok) return QMessageBox::AcceptRole;
    if (id == platform::window::id_cancel) return QMessageBox::RejectRole;
    return QMessageBox::ActionRole;
}

}  // namespace

MessageBoxWindow::MessageBoxWindow(platform::dialog::ShownDialog& dialog, std::function<void()> settle)
    : dialog_(dialog), settle_(std::move(settle)) {
    const platform::dialog::DialogTemplate& layout = dialog.layout();
    setObjectName(QStringLiteral("dialog_%1").arg(layout.id));
    setWindowTitle(QString::fromStdString(layout.caption));
    setWindowModality(Qt::ApplicationModal);
    setFont(dialog_font(layout));
    setTextFormat(Qt::PlainText);
    for (const ControlState& control : dialog.controls()) {
        if (control.layout->kind != ControlKind::button) continue;
        const int id = control.layout->id;
        QPushButton* button = addButton(QString::fromStdString(control.text), role_of(id));
        button->setObjectName(control_name(id));
        ids_[button] = id;
        // Named outright, so Escape presses Cancel whatever other buttons the box has.
        if (id == platform::window::id_cancel) setEscapeButton(button);
    }
    // buttonClicked comes before the box hides itself, so the press reaches
    // the dialog first; whatever else hides it (the window manager's close)
    // is the dialog's close.
    connect(this, &QMessageBox::buttonClicked, this, [this](QAbstractButton* button) {
        const auto found = ids_.find(button);
        if (found != ids_.end()) dialog_.press(found->second);
        settle_();
    });
    // Hiding after a button press arrives here too. If that press ended the dialog, ended() is
    // already true and no close follows it; a box hidden without a press gets its close here.
    connect(this, &QDialog::finished, this, [this] {
        if (!dialog_.ended()) dialog_.close();
        settle_();
    });
    sync();
}

// The message is rebuilt whole on each new version, one line per control that is not a button, in
// the dialog's order.
void MessageBoxWindow::sync() {
    if (dialog_.state_version() == synced_version_) return;
    synced_version_ = dialog_.state_version();
    QStringList lines;
    for (const ControlState& control : dialog_.controls()) {
        if (control.layout->kind == ControlKind::button) {
            // ids_ is keyed by button for the click handler, so finding a button by its id takes a
            // walk through it.
            for (const auto& [button, id] : ids_) {
                if (id != control.layout->id) continue;
                button->setText(QString::fromStdString(control.text));
                button->setEnabled(control.enabled);
                button->setVisible(control.visible);
            }
            continue;
        }
        lines << QString::fromStdString(control.text);
    }
    setText(lines.join(QLatin1Char('\n')));
}

}  // namespace kesta_window
