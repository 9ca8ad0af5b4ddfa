#pragma once
// Text that came from a player (names, type letters) shown on a terminal:
// control bytes could move the cursor, clear the screen or retitle the
// window, so they are shown as \xNN instead. Everything else, UTF-8 and
// other multi-byte text included, passes as it is.

#include <string>
#include <string_view>

namespace kesta_tools {

std::string terminal_safe(std::string_view text);

}  // namespace kesta_tools
