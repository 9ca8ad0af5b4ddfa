#pragma once
// The process's dialog backend, chosen once: KESTA_UI=window, tty or headless;
// with nothing set, window when a display is named (WAYLAND_DISPLAY or
// DISPLAY) and the window plugin loads and reaches it, else tty when standard
// error is a terminal, else headless. A window that cannot be had falls back
// the same way, with a debug note saying why. A
// host or a test may put its own in place at any time; a dialog already
// showing keeps the one it started with.

#include "dialog/backend.h"

#include <memory>
#include <string>

namespace platform::dialog {

std::shared_ptr<Backend> ui_backend();
void set_ui_backend(std::shared_ptr<Backend> backend);
// A backend by name ("window", "tty", "headless"); null for another name or
// a window backend that cannot be had.
std::shared_ptr<Backend> make_backend(const std::string& name);

}  // namespace platform::dialog
