#include "dialog/tty/tty_layout.h"

#include <algorithm>

namespace platform::dialog {
namespace {

int round_up(int value, int unit) { return (value + unit - 1) / unit; }

}  // namespace

CellBox control_cells(const ControlTemplate& control) {
    const int column = control.x / units_per_column;
    const int end = round_up(control.x + control.width, units_per_column);
    return {(control.y + control.height / 2) / units_per_row, column, std::max(1, end - column)};
}

int dialog_columns(const DialogTemplate& layout) { return round_up(layout.width, units_per_column); }

int dialog_rows(const DialogTemplate& layout) { return round_up(layout.height, units_per_row); }

}  // namespace platform::dialog
