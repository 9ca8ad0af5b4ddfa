#pragma once
// How many terminal cells a character takes: East Asian wide characters two,
// combining marks none, everything else one. Our own table, so the answer does
// not hang on the process's locale.

#include <string_view>

namespace platform::text {

int cell_width(char32_t code);
int cells_of(std::string_view utf8);

}  // namespace platform::text
