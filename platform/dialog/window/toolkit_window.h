#pragma once
// A dialog as the toolkit shows it: a window of widgets brought up to the
// dialog's state after every round of messages. A person's actions go to the
// dialog (ShownDialog), and `settle` runs after each, to redraw and to end
// the event loop once the dialog has ended. Widgets of controls with an id
// are named "control_<id>" for tests to find.

#include "dialog/window/window_plugin.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace kesta_window {

class ToolkitWindow {
public:
    virtual ~ToolkitWindow() = default;
    virtual QWidget& widget() = 0;
    virtual void sync() = 0;
};

// A message box (dialog id message_box_id) becomes the toolkit's message box;
// any other dialog a window laid out from its template.
std::unique_ptr<ToolkitWindow> make_toolkit_window(platform::dialog::ShownDialog& dialog,
                                                   std::function<void()> settle);

QString control_name(int id);

}  // namespace kesta_window
