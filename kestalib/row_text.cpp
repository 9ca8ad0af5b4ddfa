#include "row_text.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace kestalib {

namespace {

// The bound row is laid out without padding, so values are copied out rather
// than read in place.
template <typename Value>
Value read_at(const std::byte* place) {
    Value value;
    std::memcpy(&value, place, sizeof value);
    return value;
}

template <typename Value>
void append_number(std::string& text, Value value) {
    std::array<char, 24> digits;  // a 64-bit value with its sign
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    text.append(digits.data(), end);
}

// As printf "%f" writes it. The room is the longest such text of a double
// (309 integer digits, sign, point and six decimals), so every value comes out
// whole.
void append_fixed(std::string& text, double value) {
    std::array<char, 320> digits;
    const auto end =
        std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 6).ptr;
    text.append(digits.data(), end);
}

void append_value(std::string& text, const ColumnBinding& column, const std::byte* data, SQLLEN indicator) {
    switch (column.bound_type) {
    case SQL_C_CHAR: {
        // A value longer than its buffer arrives cut, with the full length in
        // its indicator: only the bytes that are in the buffer are read.
        const std::size_t room = std::min<std::size_t>(static_cast<std::size_t>(indicator), column.length - 1u);
        const auto* characters = reinterpret_cast<const char*>(data);
        text.append(characters, strnlen(characters, room));
        break;
    }
    case SQL_C_SBIGINT:
        append_number(text, read_at<SQLBIGINT>(data));
        break;
    case SQL_C_SHORT:
        append_number(text, read_at<SQLSMALLINT>(data));
        break;
    case SQL_C_DOUBLE:
        append_fixed(text, read_at<SQLDOUBLE>(data));
        break;
    case SQL_C_FLOAT:
        append_fixed(text, read_at<SQLREAL>(data));
        break;
    }
}

}  // namespace

void append_row_text(const BoundBlock& block, std::size_t row, std::string& text, WholeTextSource* whole) {
    const RowLayout& layout = block.layout;
    for (std::size_t index = 0; index < layout.columns.size(); ++index) {
        const ColumnBinding& column = layout.columns[index];
        if (column.bound_type == SQL_C_BINARY) continue;
        const std::byte* data = block.bytes + layout.data_offset(index, block.rows) + row * column.length;
        const auto indicator =
            read_at<SQLLEN>(block.bytes + layout.indicator_offset(index, block.rows) + row * indicator_bytes);
        // NULL (-1) and any other negative indicator give no value, except a
        // text too long for the driver to say its length.
        const bool cut_text =
            column.bound_type == SQL_C_CHAR && (indicator == SQL_NO_TOTAL || indicator >= SQLLEN{column.length});
        const bool whole_appended = cut_text && whole != nullptr && whole->append_whole_text(index, text);
        if (!whole_appended && indicator > 0) append_value(text, column, data, indicator);
        text += column_separator;
    }
}

}  // namespace kestalib
