// The text of one bound row: every column's value followed by the separator,
// byte-string columns left out altogether.
#pragma once

#include "column_binding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestalib {

inline constexpr std::string_view column_separator = "*hah*";

// Appends the text of the row that starts at `row` (layout.row_length bytes).
void append_row_text(const RowLayout& layout, const std::byte* row, std::string& text);

}  // namespace kestalib
