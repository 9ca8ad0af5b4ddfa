#include "column_binding.h"

#include <sqlext.h>

#include <algorithm>
#include <limits>

namespace kestalib {

namespace {

constexpr SQLULEN max_length = std::numeric_limits<std::uint16_t>::max();

std::uint16_t byte_room(SQLULEN bytes) { return static_cast<std::uint16_t>(std::min(bytes, max_length)); }

ColumnBinding bind_column(const ColumnDescription& description, std::int32_t column, std::size_t offset) {
    ColumnBinding binding{
        // At most 32767 columns of at most 65535 bytes: every offset fits.
        .offset = static_cast<std::int32_t>(offset),
        .column = column,
        .sql_type = description.sql_type,
    };
    switch (description.sql_type) {
    case SQL_INTEGER:
    case SQL_BIGINT:
        // 64 bits: SQLite reports its integers, which hold 64 bits, as
        // INTEGER, and a 32-bit buffer would keep only their low half.
        binding.bound_type = SQL_C_SBIGINT;
        binding.length = sizeof(SQLBIGINT);
        break;
    case SQL_SMALLINT:
        binding.bound_type = SQL_C_SHORT;
        binding.length = sizeof(SQLSMALLINT);
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
        binding.bound_type = SQL_C_DOUBLE;
        binding.length = sizeof(SQLDOUBLE);
        break;
    case SQL_REAL:
        binding.bound_type = SQL_C_FLOAT;
        binding.length = sizeof(SQLREAL);
        break;
    case SQL_LONGVARBINARY:
        binding.flags = character_or_bytes;
        binding.bound_type = SQL_C_BINARY;
        binding.length = long_binary_length;
        break;
    case SQL_BINARY:
    case SQL_VARBINARY:
        binding.flags = character_or_bytes;
        binding.bound_type = SQL_C_BINARY;
        binding.length = byte_room(description.size);
        break;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
        binding.flags = character_or_bytes;
        binding.bound_type = SQL_C_CHAR;
        binding.length = text_room(description.size);
        break;
    default:
        // Numbers kept as decimals, dates, times and every other type: the
        // driver converts them to text, which is what the row shows anyway.
        binding.bound_type = SQL_C_CHAR;
        binding.length = text_room(description.size);
        break;
    }
    return binding;
}

}  // namespace

std::uint16_t text_room(SQLULEN characters) {
    if (characters == 0 || characters > (max_length - 1) / 4) return static_cast<std::uint16_t>(max_length);
    return static_cast<std::uint16_t>(characters * 4 + 1);
}

RowLayout lay_out_row(std::span<const ColumnDescription> columns) {
    RowLayout layout;
    layout.columns.reserve(columns.size());
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const ColumnBinding binding =
            bind_column(columns[index], static_cast<std::int32_t>(index + 1), layout.data_length);
        layout.data_length += binding.length;
        layout.columns.push_back(binding);
    }
    layout.row_length = layout.data_length + indicator_bytes * columns.size();
    return layout;
}

}  // namespace kestalib
