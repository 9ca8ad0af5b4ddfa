#pragma once
// A dialog template as a window of widgets, one per control, placed in
// dialog units (dialog_units.h), with the template's icon. Escape is the
// dialog's Escape (Cancel), the window manager's close its close rule
// (dialog.h), F1 its call for help; Tab moves between the buttons and combo
// boxes, Enter or Space presses the focused button. A dialog with a window
// menu offers it as window_menu.h says.

#include "toolkit_window.h"

#include <QDialog>

#include <vector>

class QMenu;

namespace kesta_window {

class DialogWindow final : public QDialog, public ToolkitWindow {
public:
    DialogWindow(platform::dialog::ShownDialog& dialog, std::function<void()> settle);

    QWidget& widget() override { return *this; }
    void sync() override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* make_control(const platform::dialog::ControlTemplate& control, const QRect& place);
    void sync_control(const platform::dialog::ControlState& state, QWidget* widget);
    void add_keys();

    platform::dialog::ShownDialog& dialog_;
    std::function<void()> settle_;
    std::vector<QWidget*> widgets_;  // one per control, in the template's order
    QMenu* menu_ = nullptr;          // the window menu, when the template has one
    std::uint64_t synced_version_ = UINT64_MAX;
};

}  // namespace kesta_window
