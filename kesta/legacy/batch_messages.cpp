/*
 * Shows a text in a message box of the current dialog backend: check_upload warns through it, and
 * upload_file reports a failed block.
 */
#include "legacy/batch_messages.h"

#include "dialog/backend_choice.h"
#include "dialog/message_box.h"

namespace kesta::legacy {

void warn(const std::string& text) { platform::dialog::message_box(*platform::dialog::ui_backend(), text, "Warning"); }

void show_error(const std::string& text) {
    platform::dialog::message_box(*platform::dialog::ui_backend(), text, "Error");
}

}  // namespace kesta::legacy
