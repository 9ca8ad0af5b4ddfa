#pragma once
// What the window exports keep between calls.

#include <string>

namespace kesta::ui {

// kesta_ext_ui_name's answer, rewritten by each call; kept in LibraryState.
std::string& ui_name_text();

}  // namespace kesta::ui
