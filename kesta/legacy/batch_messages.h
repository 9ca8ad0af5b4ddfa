#pragma once
// The message boxes of the batch copies: no owner window, an OK button.

#include <string>

namespace kesta::legacy {

void warn(const std::string& text);        // caption "Warning"
void show_error(const std::string& text);  // caption "Error"

}  // namespace kesta::legacy
