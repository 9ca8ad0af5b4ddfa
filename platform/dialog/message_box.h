#pragma once
// A message box: a caption, a text and an OK button, shown modally on the
// calling thread by the backend like any dialog. Enter, Escape or the button
// close it; the result is id_ok.

#include "dialog/backend.h"
#include "dialog/dialog_template.h"

#include <string>

namespace platform::dialog {

// Dialog id of every message box, for scripts to tell them from dialogs.
inline constexpr int message_box_id = 0;

DialogTemplate message_box_layout(const std::string& text, const std::string& caption);
int message_box(Backend& backend, const std::string& text, const std::string& caption);

}  // namespace platform::dialog
