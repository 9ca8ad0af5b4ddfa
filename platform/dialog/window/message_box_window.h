#pragma once
// A message box as the toolkit's own: the box's caption, its lines as one
// text, and its buttons with their texts. A button, Escape (the box's Cancel,
// or its only button) or the window manager's close answer it through the
// dialog, as any other backend would.

#include "toolkit_window.h"

#include <QMessageBox>

#include <map>

namespace kesta_window {

class MessageBoxWindow final : public QMessageBox, public ToolkitWindow {
public:
    MessageBoxWindow(platform::dialog::ShownDialog& dialog, std::function<void()> settle);

    QWidget& widget() override { return *this; }
    void sync() override;

private:
    platform::dialog::ShownDialog& dialog_;
    std::function<void()> settle_;
    std::map<QAbstractButton*, int> ids_;
    std::uint64_t synced_version_ = UINT64_MAX;
};

}  // namespace kesta_window
