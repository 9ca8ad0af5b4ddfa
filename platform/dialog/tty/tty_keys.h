#pragma once
// Keys from a terminal in raw mode. A lone Escape byte is the Escape key;
// Escape followed by '[' or 'O' starts a cursor-key or function-key sequence
// (F1 is "\x1bOP" or "\x1b[11~").

#include <string_view>
#include <vector>

namespace platform::dialog {

enum class Key { escape, enter, tab, back_tab, up, down, left, right, f1, character, other };

struct KeyPress {
    Key key;
    char character = 0;  // for Key::character: a printable ASCII character
};

std::vector<KeyPress> decode_keys(std::string_view bytes);

}  // namespace platform::dialog
