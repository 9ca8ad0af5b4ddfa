// How the columns of a result are laid out: in one row, each column's data
// one after the other, then one length indicator per column; in a block of
// rows fetched at once, the same order with an array of values per column.
#pragma once

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kestalib {

// What the driver reports for one result column.
struct ColumnDescription {
    SQLSMALLINT sql_type = 0;
    SQLULEN size = 0;
};

// One column's place in the bound row and the C type it is bound as.
struct ColumnBinding {
    std::int32_t offset = 0;      // of the column's data within a bound row
    std::int32_t column = 0;      // 1-based
    std::int16_t sql_type = 0;    // as reported by the driver
    std::uint16_t flags = 0;      // character_or_bytes for text and byte-string columns
    std::int16_t bound_type = 0;  // SQL_C_*
    std::uint16_t length = 0;     // buffer length of the column
};
static_assert(sizeof(ColumnBinding) == 16);

inline constexpr std::uint16_t character_or_bytes = 0x8000;
// A long byte string gets a fixed buffer; it never reaches the row text.
inline constexpr std::uint16_t long_binary_length = 20000;
// The driver writes a full SQLLEN per indicator (8 bytes on 64-bit unixODBC);
// a narrower slot would let it write over the next column's indicator.
inline constexpr std::size_t indicator_bytes = sizeof(SQLLEN);

struct RowLayout {
    std::vector<ColumnBinding> columns;
    std::size_t data_length = 0;
    std::size_t row_length = 0;  // data_length plus one indicator per column

    // A block of `rows` rows is bound column-wise: the column at `index` keeps
    // its values one after another from data_offset, and the indicators follow
    // all the data, one array per column. A block of one row is laid out as a
    // single row.
    std::size_t data_offset(std::size_t index, std::size_t rows = 1) const {
        return static_cast<std::size_t>(columns[index].offset) * rows;
    }
    std::size_t indicator_offset(std::size_t index, std::size_t rows = 1) const {
        return (data_length + indicator_bytes * index) * rows;
    }
    std::size_t block_length(std::size_t rows) const { return row_length * rows; }
};

// Bytes that hold a column of `characters` characters as text: up to four
// UTF-8 bytes per character (which also leaves room for a number's sign and
// point), the terminating zero, and at most what the 16-bit length can say.
// A driver that cannot tell the size (0) gets the most.
std::uint16_t text_room(SQLULEN characters);

RowLayout lay_out_row(std::span<const ColumnDescription> columns);

}  // namespace kestalib
