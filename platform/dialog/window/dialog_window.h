#pragma once
// A dialog template as a window of widgets, one per control, placed in
// dialog units (dialog_units.h). Escape is the dialog's Escape (Cancel), the
// window manager's close its close rule (dialog.h); Tab moves between the
// buttons and combo boxes, Enter or Space presses the focused button.

#include "toolkit_window.h"

#include <QDialog>

#include <vector>

namespace kesta_window {

class DialogWindow final : public QDialog, public ToolkitWindow {
public:
    DialogWindow(platform::dialog::ShownDialog& dialog, std::function<void()> settle);

    QWidget& widget() override { return *this; }
    void sync() override;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* make_control(const platform::dialog::ControlTemplate& control);
    void sync_control(const platform::dialog::ControlState& state, QWidget* widget);

    platform::dialog::ShownDialog& dialog_;
    std::function<void()> settle_;
    std::vector<QWidget*> widgets_;  // one per control, in the template's order
    std::uint64_t synced_version_ = UINT64_MAX;
};

}  // namespace kesta_window
