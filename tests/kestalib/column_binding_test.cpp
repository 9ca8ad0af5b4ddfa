// How each SQL type is bound and where it lands in the row.

#include "column_binding.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <vector>

namespace kestalib {
namespace {

// Checks how lay_out_row turns column descriptions into buffer bindings and positions. The first
// test sends one column at a time through a table of SQL types and sizes and compares the bound C
// type, flags and byte length. The later ones lay out several columns together and check the
// arithmetic on top of those lengths: values packed without padding, then the indicators, for one
// row and for a block of rows. A length that changes in the table of types therefore also moves
// the offsets expected further down.
struct BindingCase {
    SQLSMALLINT sql_type;
    SQLULEN size;
    std::int16_t bound_type;
    std::uint16_t flags;
    std::uint16_t length;
};

TEST(ColumnBinding, ByType) {
    // Text needs 4 * size + 1 bytes, so VARCHAR(16383) gets 65533. One character more would need
    // 65537, and the length is then held at 65535, the most its 16 bits can carry. A size of 0
    // gives text the full 65535 as well, but gives LONGVARBINARY 20000.
    const std::vector<BindingCase> cases = {
        // Text gets four bytes per character and the terminating zero.
        {SQL_CHAR, 10, SQL_C_CHAR, character_or_bytes, 41},
        {SQL_VARCHAR, 3, SQL_C_CHAR, character_or_bytes, 13},
        {SQL_LONGVARCHAR, 8190, SQL_C_CHAR, character_or_bytes, 32761},
        {SQL_LONGVARCHAR, 65536, SQL_C_CHAR, character_or_bytes, 65535},
        {SQL_VARCHAR, 16383, SQL_C_CHAR, character_or_bytes, 65533},
        {SQL_VARCHAR, 16384, SQL_C_CHAR, character_or_bytes, 65535},
        {SQL_VARCHAR, 0, SQL_C_CHAR, character_or_bytes, 65535},
        {SQL_NUMERIC, 5, SQL_C_CHAR, 0, 21},
        {SQL_DECIMAL, 1, SQL_C_CHAR, 0, 5},
        // Integers as 64 bits: SQLite's INTEGER holds 64.
        {SQL_INTEGER, 10, SQL_C_SBIGINT, 0, 8},
        {SQL_BIGINT, 19, SQL_C_SBIGINT, 0, 8},
        {SQL_SMALLINT, 5, SQL_C_SHORT, 0, 2},
        {SQL_FLOAT, 17, SQL_C_DOUBLE, 0, 8},
        {SQL_DOUBLE, 54, SQL_C_DOUBLE, 0, 8},
        {SQL_REAL, 9, SQL_C_FLOAT, 0, 4},
        {SQL_LONGVARBINARY, 0, SQL_C_BINARY, character_or_bytes, 20000},
        {SQL_BINARY, 255, SQL_C_BINARY, character_or_bytes, 255},
        {SQL_VARBINARY, 100000, SQL_C_BINARY, character_or_bytes, 65535},
        // No rule of their own: the driver's text of the value.
        {SQL_TYPE_DATE, 10, SQL_C_CHAR, 0, 41},
        {SQL_DATE, 10, SQL_C_CHAR, 0, 41},
        {SQL_TYPE_TIMESTAMP, 26, SQL_C_CHAR, 0, 105},
        {SQL_TINYINT, 3, SQL_C_CHAR, 0, 13},
        {SQL_BIT, 1, SQL_C_CHAR, 0, 5},
        {SQL_GUID, 36, SQL_C_CHAR, 0, 145},
        {-150, 0, SQL_C_CHAR, 0, 65535},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.sql_type << " size " << c.size);
        const ColumnDescription description{c.sql_type, c.size};
        // A pointer and the count 1 pass the single description as a result of one column.
        const RowLayout layout = lay_out_row({&description, 1});
        // Stops the test here on a wrong count, since the next line indexes the first element.
        ASSERT_EQ(layout.columns.size(), 1u);
        const ColumnBinding& binding = layout.columns[0];
        EXPECT_EQ(binding.sql_type, c.sql_type);
        EXPECT_EQ(binding.bound_type, c.bound_type);
        EXPECT_EQ(binding.flags, c.flags);
        EXPECT_EQ(binding.length, c.length);
        // Columns are numbered from 1, as ODBC counts them, while the index into layout.columns
        // starts at 0.
        EXPECT_EQ(binding.column, 1);
        EXPECT_EQ(binding.offset, 0);
    }
}

TEST(ColumnBinding, RowLayout) {
    const std::vector<ColumnDescription> columns = {
        {SQL_INTEGER, 10}, {SQL_VARCHAR, 10}, {SQL_DOUBLE, 15}, {SQL_LONGVARBINARY, 0}, {SQL_SMALLINT, 5}};
    const RowLayout layout = lay_out_row(columns);
    ASSERT_EQ(layout.columns.size(), columns.size());
    // Each offset is the sum of the lengths before it: 8 for the integer, 8 + 41 = 49, 49 + 8 =
    // 57, 57 + 20000 = 20057. The double at 49 shows that nothing is rounded up for alignment.
    const std::vector<std::int32_t> offsets = {0, 8, 49, 57, 20057};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(layout.columns[i].column, static_cast<std::int32_t>(i + 1));
        EXPECT_EQ(layout.columns[i].offset, offsets[i]) << "column " << i + 1;
    }
    // The last column starts at 20057 and takes 2 bytes. The five indicators follow at once, one
    // SQLLEN per column.
    EXPECT_EQ(layout.data_length, 20059u);
    EXPECT_EQ(layout.row_length, 20059u + 5 * sizeof(SQLLEN));
    EXPECT_EQ(layout.indicator_offset(0), 20059u);
    EXPECT_EQ(layout.indicator_offset(4), 20059u + 4 * sizeof(SQLLEN));
    // Without a row count, data_offset gives the place within a single row, the same number as the
    // binding's own offset.
    for (std::size_t i = 0; i < columns.size(); ++i) EXPECT_EQ(layout.data_offset(i), std::size_t(offsets[i]));
}

// A block of rows bound column-wise: each column's array of values, then each
// column's array of indicators, together exactly the block's length.
TEST(ColumnBinding, BlockOfRows) {
    const std::vector<ColumnDescription> columns = {{SQL_INTEGER, 10}, {SQL_VARCHAR, 10}, {SQL_DOUBLE, 15}};
    const RowLayout layout = lay_out_row(columns);
    // With 16 rows the values start at 0, 128 and 784, and the indicators at 57 * 16 = 912. Where
    // SQLLEN is 8 bytes, the third column's indicators start at 1168 and the block ends at 1296.
    const std::size_t rows = 16;
    EXPECT_EQ(layout.data_offset(0, rows), 0u);
    EXPECT_EQ(layout.data_offset(1, rows), 8u * rows);
    EXPECT_EQ(layout.data_offset(2, rows), (8u + 41u) * rows);
    EXPECT_EQ(layout.indicator_offset(0, rows), (8u + 41u + 8u) * rows);
    EXPECT_EQ(layout.indicator_offset(2, rows), layout.indicator_offset(0, rows) + 2 * rows * sizeof(SQLLEN));
    EXPECT_EQ(layout.block_length(rows), layout.indicator_offset(2, rows) + rows * sizeof(SQLLEN));
}

TEST(ColumnBinding, NoColumns) {
    // A result without columns is valid input and takes no bytes, not even for indicators.
    const RowLayout layout = lay_out_row({});
    EXPECT_TRUE(layout.columns.empty());
    EXPECT_EQ(layout.row_length, 0u);
}

}  // namespace
}  // namespace kestalib
