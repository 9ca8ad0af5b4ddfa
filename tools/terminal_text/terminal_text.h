#pragma once
// Text that came from a player (names, type letters) shown on a terminal:
// control bytes could move the cursor, clear the screen or retitle the
// window, so they are shown as \xNN instead. Everything else, UTF-8 and
// other multi-byte text included, passes as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace kesta_tools {

std::string terminal_safe(std::string_view text);

// The length of the well-formed UTF-8 sequence that starts `text`, or 0 when
// its first byte starts none (or `text` is empty): a stray continuation
// byte, a cut or overlong sequence, a surrogate, or a value beyond U+10FFFF.
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace kesta_tools
