// The text of one bound row: every column's value followed by the separator,
// byte-string columns left out altogether.
#pragma once

#include "column_binding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kestalib {

inline constexpr std::string_view column_separator = "*hah*";

// Gives the whole of a text value that its bound buffer holds only in part.
class WholeTextSource {
public:
    // Appends the whole value of the column at `index` (0-based) of the row
    // whose text is made; false, with nothing appended, when it cannot.
    virtual bool append_whole_text(std::size_t index, std::string& text) = 0;

protected:
    ~WholeTextSource() = default;
};

// A block of `rows` rows bound column-wise as the layout says.
struct BoundBlock {
    const RowLayout& layout;
    const std::byte* bytes;
    std::size_t rows = 1;
};

// Appends the text of row `row` of the block. A text value cut at its buffer
// comes whole from `whole` when one is given, else as far as the buffer holds.
void append_row_text(const BoundBlock& block, std::size_t row, std::string& text, WholeTextSource* whole = nullptr);

}  // namespace kestalib
