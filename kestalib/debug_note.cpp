/*
 * Writes a note as one line on stderr, but only while KESTALIB_DEBUG holds a non-empty value.
 */
#include "debug_note.h"

#include <cstdio>
#include <cstdlib>

namespace kestalib {

void debug_note(std::string_view text) {
    const char* wanted = std::getenv("KESTALIB_DEBUG");
    if (wanted == nullptr || *wanted == '\0') return;
    std::fprintf(stderr, "kestalib: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace kestalib
