/*
 * Turns a dialog's state into one string of escape sequences and text that paints it centred on
 * the screen; writing it out is left to the caller. draw_dialog lays down the frame with a blank
 * inside, then the controls in their order, and an open list last so that it covers what lies
 * beneath. Control places come from control_cells as cells inside the frame, and the helpers add
 * the dialog's top and left to reach screen cells. Texts pass through clip, which keeps them
 * within their width and free of control characters.
 */
#include "dialog/tty/tty_picture.h"

#include "text/cell_width.h"
#include "text/utf8.h"

#include <algorithm>
#include <vector>

namespace platform::dialog {
namespace {

constexpr const char* reverse = "\x1b[7m";
constexpr const char* dim = "\x1b[2m";
constexpr const char* plain = "\x1b[0m";

// Rows and columns count from 0 here and from 1 in the escape sequence, so at(0, 0) gives
// "\x1b[1;1H".
std::string at(int row, int column) {
    return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string repeat(const char* piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

// At most `width` cells of the text, control characters shown as '?'.
std::string clip(const std::string& text, int width, int& cells) {
    std::string out;
    cells = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        const text::Utf8Char c = text::decode_utf8(text, offset);
        offset += c.length;
        // The terminal would obey these codes, and one in a caption or label could move the cursor
        // or start an escape sequence, so they are replaced before being measured.
        const bool control = c.code < 0x20 || (c.code >= 0x7F && c.code < 0xA0);
        const char32_t shown = control ? U'?' : c.code;
        const int w = text::cell_width(shown);
        // A two-cell character is never split: of three such characters in a width of 5, two are
        // kept and cells ends at 4. Callers pad by cells, not by the string's length.
        if (cells + w > width) break;
        text::append_utf8(out, shown);
        cells += w;
    }
    return out;
}

std::string progress_bar(const ControlState& bar, int width) {
    const long span = static_cast<long>(bar.range_high) - bar.range_low;
    // The upper bound is held at 0 or more because std::clamp needs its bounds in order; an empty
    // or reversed range thus gives an empty bar. For a range of 0 to 200, position 50 and width
    // 20, filled is 50 * 20 / 200 = 5, with 15 light cells after it.
    const long done = std::clamp(static_cast<long>(bar.position) - bar.range_low, 0L, std::max(span, 0L));
    const int filled = span > 0 ? static_cast<int>(done * width / span) : 0;
    return repeat("\u2588", filled) + repeat("\u2591", width - filled);
}

std::string control_text(const ControlState& control, int width) {
    switch (control.layout->kind) {
        case ControlKind::label:
            return fit_cells(control.text, width, control.layout->style);
        case ControlKind::button:
            return fit_cells("[ " + control.text + " ]", width, style_center);
        case ControlKind::progress:
            return progress_bar(control, width);
        case ControlKind::line:
            return repeat("\u2500", width);
        case ControlKind::combo_box: {
            const std::string chosen =
                control.selection >= 0 ? control.items[static_cast<std::size_t>(control.selection)] : "";
            // The brackets and the arrow take three cells, so a width of 10 leaves 7 for the
            // chosen item.
            return "[" + fit_cells(chosen, std::max(0, width - 3), style_none) + "\u25BE]";
        }
        case ControlKind::animation:
        case ControlKind::picture:
            break;
    }
    return {};
}

// The picture's pixels that fall in one cell, as a shade: blank for light,
// full block for dark.
const char* shade_of(const Picture& picture, int column, int row, int columns, int rows) {
    // Each cell covers its share of the pixels, and at least one when the picture has fewer pixels
    // than cells: 4 pixels over 8 columns give columns 0 and 1 both pixel 0. Without the max such
    // cells would cover no pixels and come out blank.
    const int x0 = column * picture.width / columns, x1 = std::max(x0 + 1, (column + 1) * picture.width / columns);
    const int y0 = row * picture.height / rows, y1 = std::max(y0 + 1, (row + 1) * picture.height / rows);
    long darkness = 0, count = 0;
    for (int y = y0; y < std::min(y1, picture.height); ++y) {
        for (int x = x0; x < std::min(x1, picture.width); ++x) {
            const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y * picture.width + x)];
            const long alpha = (p >> 24) & 0xFF;
            // The weights 3, 6 and 1 add up to ten, so full white stays 255. Darkness is then
            // scaled by alpha: an opaque black pixel adds 255, one with alpha 128 adds 128, and a
            // fully transparent one adds nothing.
            const long light = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            darkness += (255 - light) * alpha / 255;
            ++count;
        }
    }
    const long level = count > 0 ? darkness / count : 0;
    return level > 170 ? "\u2588" : level > 100 ? "\u2593" : level > 40 ? "\u2592" : level > 10 ? "\u2591" : " ";
}

std::string draw_picture(const ControlState& control, int top, int left, int columns, int rows) {
    const Picture* picture = control.layout->picture;
    // shade_of indexes the pixels without checking, so the pixel count must match the size
    // exactly; a picture that fails this draws nothing.
    if (picture == nullptr || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() != static_cast<std::size_t>(picture->width * picture->height)) {
        return {};
    }
    const ControlTemplate& place = *control.layout;
    const int first_row = place.y / units_per_row;
    const int first_column = place.x / units_per_column;
    // The size is cut to what is left of the dialog but stays at least 1, as shade_of divides by
    // both numbers.
    const int height = std::max(1, std::min(place.height / units_per_row, rows - first_row));
    const int width = std::max(1, std::min(place.width / units_per_column, columns - first_column));
    std::string out;
    for (int row = 0; row < height; ++row) {
        out += at(top + 1 + first_row + row, left + 1 + first_column);
        for (int column = 0; column < width; ++column) out += shade_of(*picture, column, row, width, height);
    }
    return out;
}

std::string draw_list(const ControlState& combo, OpenList list, int top, int left, int columns) {
    const CellBox box = control_cells(*combo.layout);
    const int width = std::min(box.width, columns - box.column);
    std::string out;
    for (std::size_t i = 0; i < combo.items.size(); ++i) {
        const bool lit = static_cast<int>(i) == list.highlighted;
        // One row is for the frame and one puts the first item below the combo box: with top 5 and
        // box.row 3 the box is on row 9 and the list starts on row 10.
        out += at(top + 2 + box.row + static_cast<int>(i), left + 1 + box.column) + (lit ? reverse : "") +
               fit_cells(combo.items[i], width, style_none) + plain;
    }
    return out;
}

// Whether another shown control starts on the box's row within `cells` cells
// after the box's first.
bool neighbour_within(const Dialog& dialog, const ControlState& label, const CellBox& box, int cells) {
    for (const ControlState& other : dialog.controls()) {
        // Lines do not count as neighbours, since draw_dialog leaves them out on rows that hold
        // text.
        if (&other == &label || !other.visible || other.layout->kind == ControlKind::line) continue;
        const CellBox at_other = control_cells(*other.layout);
        if (at_other.row == box.row && at_other.column > box.column && at_other.column < box.column + cells) {
            return true;
        }
    }
    return false;
}

// Cells are coarser than the font's pixels: a label whose text fits its box in
// the font may need a cell or two more here. It takes them on the side its
// alignment leaves open (or, when a control follows it closely, on the
// left), within the dialog.
void widen_for_text(CellBox& box, const Dialog& dialog, const ControlState& label, int columns) {
    const int needed = text::cells_of(label.text);
    if (needed <= box.width) return;
    if ((label.layout->style & style_right) != 0 || neighbour_within(dialog, label, box, needed)) {
        // Growing to the left stops at the dialog's first column. A label at column 2, 8 cells
        // wide and needing 10, moves to column 0 with width 10; at column 1 it would gain just one
        // cell and the text would be clipped.
        const int moved = std::min(needed - box.width, box.column);
        box.column -= moved;
        box.width += moved;
    } else {
        box.width = std::min(needed, columns - box.column);
    }
}

}  // namespace

std::string fit_cells(const std::string& text, int width, std::uint32_t style) {
    int cells = 0;
    const std::string shown = clip(text, width, cells);
    // The result fills exactly width cells, so it also wipes what was drawn there before. The
    // width must not be negative, because the padding is converted to size_t.
    const int spare = width - cells;
    // Right alignment wins if both styles are set. When centring, an odd cell goes after the text:
    // 4 cells in a width of 9 get 2 blanks before and 3 after.
    const int before = (style & style_right) != 0 ? spare : (style & style_center) != 0 ? spare / 2 : 0;
    return std::string(static_cast<std::size_t>(before), ' ') + shown +
           std::string(static_cast<std::size_t>(spare - before), ' ');
}

std::string draw_dialog(const Dialog& dialog, int focused, ScreenSize screen, OpenList list) {
    const DialogTemplate& layout = dialog.layout();
    const int columns = dialog_columns(layout);
    const int rows = dialog_rows(layout);
    // The 2 is the frame's top and bottom: 5 rows on a 24-row screen start at (24 - 5 - 2) / 2 =
    // 8. A screen that is too small pins the dialog to its top left corner, so the start stays
    // visible.
    const int top = std::max(0, (screen.rows - rows - 2) / 2);
    const int left = std::max(0, (screen.columns - columns - 2) / 2);

    std::string picture = plain;
    int caption_cells = 0;
    // The limit leaves room for a piece of border on either side of the caption. With 16 columns,
    // " Note " takes 6 cells and 9 border pieces follow, so the top edge is 18 cells like the
    // bottom one.
    const std::string caption = clip(" " + layout.caption + " ", std::max(0, columns - 2), caption_cells);
    picture += at(top, left) + "\u250C\u2500" + caption + repeat("\u2500", columns - 1 - caption_cells) + "\u2510";
    for (int row = 0; row < rows; ++row) {
        // The blanks matter: they cover the pictures of dialogs lower in the stack.
        picture += at(top + 1 + row, left) + "\u2502" + std::string(static_cast<std::size_t>(columns), ' ') + "\u2502";
    }
    picture += at(top + 1 + rows, left) + "\u2514" + repeat("\u2500", columns) + "\u2518";

    // Rows are coarser than dialog units: a separator line that falls on a
    // row of text gives way to the text.
    std::vector<bool> text_rows(static_cast<std::size_t>(rows), false);
    // This needs a pass of its own before the drawing, since a line may come earlier in the
    // controls than the text it gives way to.
    for (const ControlState& control : dialog.controls()) {
        const ControlKind kind = control.layout->kind;
        if (!control.visible || kind == ControlKind::line || kind == ControlKind::picture) continue;
        const int row = control_cells(*control.layout).row;
        if (row >= 0 && row < rows) text_rows[static_cast<std::size_t>(row)] = true;
    }

    for (std::size_t i = 0; i < dialog.controls().size(); ++i) {
        const ControlState& control = dialog.controls()[i];
        if (!control.visible) continue;
        if (control.layout->kind == ControlKind::line) {
            const int row = control_cells(*control.layout).row;
            if (row >= 0 && row < rows && text_rows[static_cast<std::size_t>(row)]) continue;
        }
        if (control.layout->kind == ControlKind::picture) {
            picture += draw_picture(control, top, left, columns, rows);
            continue;
        }
        CellBox box = control_cells(*control.layout);
        // Skipping a control that starts beyond the right edge also keeps the width worked out
        // below above zero, as fit_cells needs.
        if (box.row >= rows || box.column >= columns) continue;
        if (control.layout->kind == ControlKind::label) widen_for_text(box, dialog, control, columns);
        const int width = std::min(box.width, columns - box.column);
        const std::string text = control_text(control, width);
        // An animation has no text form and is passed over here.
        if (text.empty()) continue;
        // The focused control is shown reversed, even if disabled; a focused of -1 matches no
        // control. The plain after the text keeps the look from running on into the next control.
        const char* look = static_cast<int>(i) == focused ? reverse : !control.enabled ? dim : "";
        picture += at(top + 1 + box.row, left + 1 + box.column) + look + text + plain;
    }
    // A negative index means that no list is open.
    if (list.control >= 0 && static_cast<std::size_t>(list.control) < dialog.controls().size()) {
        picture += draw_list(dialog.controls()[static_cast<std::size_t>(list.control)], list, top, left, columns);
    }
    return picture;
}

}  // namespace platform::dialog
