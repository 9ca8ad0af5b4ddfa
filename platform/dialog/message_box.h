#pragma once
// A message box: a caption, a text and an OK button (or OK and Cancel),
// shown modally on the calling thread by the backend like any dialog. The
// result is the button pressed; Escape or a close is Cancel when there is
// one, else OK.

#include "dialog/backend.h"
#include "dialog/dialog_template.h"

#include <string>

namespace platform::dialog {

// Dialog id of every message box, for scripts to tell them from dialogs.
inline constexpr int message_box_id = 0;

enum class MessageButtons { ok, ok_cancel };

DialogTemplate message_box_layout(const std::string& text, const std::string& caption,
                                  MessageButtons buttons = MessageButtons::ok);
int message_box(Backend& backend, const std::string& text, const std::string& caption,
                MessageButtons buttons = MessageButtons::ok);

}  // namespace platform::dialog
