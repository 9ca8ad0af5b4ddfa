#pragma once
// Dialog units on a terminal: 4 across and 8 down make one character cell.
// A control takes the columns its box touches and, being one line high on a
// terminal, the row of its vertical centre (a combo box: of its closed box).

#include "dialog/dialog_template.h"

namespace platform::dialog {

inline constexpr int units_per_column = 4;
inline constexpr int units_per_row = 8;

struct ScreenSize {
    int rows;
    int columns;
};

struct CellBox {
    int row;
    int column;
    int width;  // cells
};

CellBox control_cells(const ControlTemplate& control);
// The dialog's inside, without its frame.
int dialog_columns(const DialogTemplate& layout);
int dialog_rows(const DialogTemplate& layout);

}  // namespace platform::dialog
