#include "legacy/batch_messages.h"

#include "dialog/backend_choice.h"
#include "dialog/message_box.h"

#include <cstdio>

namespace kesta::legacy {

void warn(const std::string& text) { platform::dialog::message_box(*platform::dialog::ui_backend(), text, "Warning"); }

void show_error(const std::string& text) {
    platform::dialog::message_box(*platform::dialog::ui_backend(), text, "Error");
}

std::string with_path(const char* format, const std::string& path) {
    const int length = std::snprintf(nullptr, 0, format, path.c_str());
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, path.c_str());
    text.pop_back();
    return text;
}

}  // namespace kesta::legacy
