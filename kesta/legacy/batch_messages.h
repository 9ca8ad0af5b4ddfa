#pragma once
// The message boxes of the batch copies: no owner window, an OK button.

#include <string>

namespace kesta::legacy {

void warn(const std::string& text);        // caption "Warning"
void show_error(const std::string& text);  // caption "Error"

// "%s File not found. Abort the Copy Process." and its kin, with the path.
std::string with_path(const char* format, const std::string& path);

}  // namespace kesta::legacy
