#pragma once
// Where dialogs are shown. A backend puts a dialog in front of the user (or a
// script) as a Surface; the modal loop (modal.h) asks the surface to bring
// itself up to date after every round of messages, and hands it the input
// that arrives on its descriptor, unless the surface runs a loop of its own.

#include "dialog/dialog.h"

#include <memory>
#include <string>

namespace platform::dialog {

class Surface {
public:
    virtual ~Surface() = default;
    // After every round of messages and input, on the dialog's thread. A
    // script may press buttons here.
    virtual void update() = 0;
    // A descriptor to wait on for the user's input, or -1 while there is none
    // to wait for.
    virtual int input_fd() const = 0;
    // Called when input_fd() is readable.
    virtual void read_input() = 0;
    // A surface whose toolkit has an event loop of its own runs the whole
    // dialog there (the queue's descriptor watched by that loop) and returns
    // true once the dialog has ended. False: modal.h's loop runs it.
    virtual bool run_own_loop() { return false; }
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string name() const = 0;
    // Shows the dialog until the surface is released.
    virtual std::unique_ptr<Surface> show(Dialog& dialog) = 0;
    // Message boxes are dialogs too; a backend may still answer one without
    // showing it (a headless run with no script answers OK). Null: show it.
    virtual bool answers_message_box(const std::string& text, const std::string& caption, int& answer) = 0;
};

}  // namespace platform::dialog
