// Row texts from hand-filled row buffers: the cases a driver rarely shows.

#include "column_binding.h"
#include "row_text.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kestalib {
namespace {

// A bound row as the driver leaves it, in a buffer of exactly its size so
// that AddressSanitizer sees any read past it.
class Row {
public:
    explicit Row(std::vector<ColumnDescription> columns) : layout_(lay_out_row(columns)), bytes_(layout_.row_length) {}

    template <typename Value>
    Row& set(std::size_t column, Value value) {
        std::memcpy(bytes_.data() + layout_.columns[column].offset, &value, sizeof value);
        return indicate(column, sizeof value);
    }
    Row& set_text(std::size_t column, const std::string& text, SQLLEN indicator) {
        std::memcpy(bytes_.data() + layout_.columns[column].offset, text.data(), text.size());
        return indicate(column, indicator);
    }
    Row& indicate(std::size_t column, SQLLEN indicator) {
        std::memcpy(bytes_.data() + layout_.indicator_offset(column), &indicator, sizeof indicator);
        return *this;
    }
    std::string text() const {
        std::string text;
        append_row_text(layout_, bytes_.data(), text);
        return text;
    }

private:
    RowLayout layout_;
    std::vector<std::byte> bytes_;
};

std::string printf_f(double value) {
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%f", value);
    return text.data();
}

TEST(RowTextUnit, NumbersAsPrintfWritesThem) {
    Row row({{SQL_INTEGER, 10}, {SQL_SMALLINT, 5}});
    EXPECT_EQ(row.set(0, SQLINTEGER{-2147483647 - 1}).set(1, SQLSMALLINT{-32768}).text(),
              "-2147483648*hah*-32768*hah*");
    EXPECT_EQ(row.set(0, SQLINTEGER{0}).set(1, SQLSMALLINT{32767}).text(), "0*hah*32767*hah*");

    const std::vector<double> doubles = {1.5,  -0.0,    0.0000005, 0.0000015,         2.5e-7,   123456.7890125,
                                         1e20, DBL_MAX, -DBL_MAX,  DBL_MIN,           HUGE_VAL, -HUGE_VAL,
                                         NAN,  4.35,    1e-320,    9007199254740993.0};
    Row double_row({{SQL_DOUBLE, 15}});
    Row float_row({{SQL_REAL, 7}});
    for (const double value : doubles) {
        SCOPED_TRACE(value);
        EXPECT_EQ(double_row.set(0, value).text(), printf_f(value) + "*hah*");
        const auto single = static_cast<float>(value);
        EXPECT_EQ(float_row.set(0, single).text(), printf_f(single) + "*hah*");
    }
}

TEST(RowTextUnit, NullAndOtherNegativeIndicatorsGiveNoValue) {
    Row row({{SQL_INTEGER, 10}, {SQL_VARCHAR, 5}, {SQL_DOUBLE, 15}});
    row.set(0, SQLINTEGER{5}).set_text(1, "abc", 3).set(2, 1.0);
    ASSERT_EQ(row.text(), "5*hah*abc*hah*1.000000*hah*");
    for (const SQLLEN indicator : {SQLLEN{SQL_NULL_DATA}, SQLLEN{SQL_NO_TOTAL}, SQLLEN{0}}) {
        SCOPED_TRACE(indicator);
        Row changed = row;
        EXPECT_EQ(changed.indicate(0, indicator).indicate(1, indicator).indicate(2, indicator).text(),
                  "*hah**hah**hah*");
    }
}

TEST(RowTextUnit, ByteStringsAreLeftOut) {
    Row row({{SQL_BINARY, 4}, {SQL_INTEGER, 10}, {SQL_LONGVARBINARY, 0}, {SQL_VARBINARY, 2}});
    row.set_text(0, "\x01\x02\x03\x04", 4).set(1, SQLINTEGER{9}).indicate(2, 7).set_text(3, "zz", 2);
    EXPECT_EQ(row.text(), "9*hah*");
}

// A value cut by the driver carries its full length in the indicator; only
// what is in the buffer counts, even without a terminating zero.
TEST(RowTextUnit, CutTextStaysInsideItsBuffer) {
    Row row({{SQL_VARCHAR, 1}});  // 5 bytes
    EXPECT_EQ(row.set_text(0, "abcde", 1000).text(), "abcd*hah*");
    EXPECT_EQ(row.set_text(0, std::string("ab\0de", 5), 5).text(), "ab*hah*");
    EXPECT_EQ(row.set_text(0, "xyz", 2).text(), "xy*hah*");
}

}  // namespace
}  // namespace kestalib
