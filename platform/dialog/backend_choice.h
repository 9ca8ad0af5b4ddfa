#pragma once
// The process's dialog backend, chosen once: KESTA_UI=headless or tty, and
// with nothing set tty when standard error is a terminal, else headless. A
// host or a test may put its own in place at any time; a dialog already
// showing keeps the one it started with.

#include "dialog/backend.h"

#include <memory>
#include <string>

namespace platform::dialog {

std::shared_ptr<Backend> ui_backend();
void set_ui_backend(std::shared_ptr<Backend> backend);
// A backend by name ("headless", "tty"); null for another name.
std::shared_ptr<Backend> make_backend(const std::string& name);

}  // namespace platform::dialog
