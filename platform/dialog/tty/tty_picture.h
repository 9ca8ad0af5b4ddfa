#pragma once
// A dialog drawn for a terminal: a frame with the caption in its top edge,
// centred on the screen, and each shown control at its cells. The focused
// control is in reverse video, disabled ones dim. Control characters in
// texts are shown as '?', so no text can move the cursor or change the
// terminal.

#include "dialog/dialog.h"
#include "dialog/tty/tty_layout.h"

#include <string>

namespace platform::dialog {

// A combo box whose list is open: its index in dialog.controls() and the
// item under the highlight.
struct OpenList {
    int control = -1;
    int highlighted = 0;
};

// Escape sequences and text that draw the dialog at absolute places.
// `focused` is an index into dialog.controls(), or -1. An open list is drawn
// below its combo box, over whatever lies there. Pictures are drawn in
// shades of block characters, one cell for each 4 x 8 dialog units.
std::string draw_dialog(const Dialog& dialog, int focused, ScreenSize screen, OpenList list = {});

// The text as at most `width` cells, padded with blanks to exactly `width`
// and placed as the style says (left, right or centred).
std::string fit_cells(const std::string& text, int width, std::uint32_t style);

}  // namespace platform::dialog
