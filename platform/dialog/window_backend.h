#pragma once
// Dialogs as real windows on the desktop, drawn by the window plugin
// (window/window_plugin.h) in the toolkit's own event loop, which also
// watches the dialog's message queue, so workers' messages still run on the
// dialog's thread. Message boxes are the toolkit's own. A script, as the
// headless backend takes one, sees the dialog after every round of messages
// (tests drive the real windows that way).

#include "dialog/backend.h"
#include "dialog/window/window_plugin.h"

#include <functional>
#include <memory>

namespace platform::dialog {

class WindowBackend final : public Backend {
public:
    using Script = std::function<void(Dialog&)>;
    // Null, with `why` filled, when the plugin does not load or finds no display.
    static std::shared_ptr<WindowBackend> load(std::string& why, Script script = {});

    WindowBackend(std::shared_ptr<WindowToolkit> toolkit, Script script)
        : toolkit_(std::move(toolkit)), script_(std::move(script)) {}

    std::string name() const override { return "window"; }
    std::unique_ptr<Surface> show(Dialog& dialog) override;
    // A box from a thread that cannot show windows goes to the thread whose
    // dialog is up; with none, a script sees it unseen, and without a script
    // it is answered OK and written to standard error, as headless does.
    bool answers_message_box(const std::string& text, const std::string& caption, int& answer) override;

private:
    std::shared_ptr<WindowToolkit> toolkit_;
    Script script_;
};

}  // namespace platform::dialog
