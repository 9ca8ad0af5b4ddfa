#pragma once
// Dialogs drawn on the terminal (terminal.h, tty_picture.h) and worked from
// the keyboard: Tab and the cursor keys move between buttons and combo boxes,
// Enter or Space presses the focused button or opens the focused combo box's
// list (Up and Down move in it, Enter or Space chooses, Escape closes it), a
// letter presses the button whose text starts with it, F1 asks the dialog for
// help, and Escape (or Ctrl-C) is Cancel. Without a terminal a dialog still
// runs, unseen.

#include "dialog/backend.h"

namespace platform::dialog {

class TtyBackend final : public Backend {
public:
    std::string name() const override { return "tty"; }
    std::unique_ptr<Surface> show(Dialog& dialog) override;
    bool answers_message_box(const std::string&, const std::string&, int&) override { return false; }
};

}  // namespace platform::dialog
