#include "dialog/tty/tty_layout.h"

#include <algorithm>

namespace platform::dialog {
namespace {

int round_up(int value, int unit) { return (value + unit - 1) / unit; }

// A combo box's height in a template includes its dropped-down list; closed
// it is one line of text high.
constexpr int closed_combo_height = 12;

}  // namespace

CellBox control_cells(const ControlTemplate& control) {
    const int column = control.x / units_per_column;
    const int end = round_up(control.x + control.width, units_per_column);
    const int height =
        control.kind == ControlKind::combo_box ? std::min(control.height, closed_combo_height) : control.height;
    return {(control.y + height / 2) / units_per_row, column, std::max(1, end - column)};
}

int dialog_columns(const DialogTemplate& layout) { return round_up(layout.width, units_per_column); }

int dialog_rows(const DialogTemplate& layout) { return round_up(layout.height, units_per_row); }

}  // namespace platform::dialog
