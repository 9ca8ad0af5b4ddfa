// Notes for a person finding out why a call failed: the exported calls hand
// out no diagnostics, so with KESTALIB_DEBUG set they go to stderr. Nothing
// else is logged, and a password never reaches a note.
#pragma once

#include <string_view>

namespace kestalib {

void debug_note(std::string_view text);

}  // namespace kestalib
