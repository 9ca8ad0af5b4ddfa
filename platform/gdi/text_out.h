#pragma once
// Text output onto a canvas: black glyphs on the white canvas, the cell's
// top-left corner at (x, y), the pen moving by each character's advance.

#include "gdi/canvas.h"
#include "gdi/font.h"

#include <string_view>

namespace platform::gdi {

// Returns the pen's x after the last character.
int draw_text(Canvas& canvas, Font& font, int x, int y, std::string_view utf8);

}  // namespace platform::gdi
