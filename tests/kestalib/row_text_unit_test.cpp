// Row texts from hand-filled row buffers: the cases a driver rarely shows.

#include "column_binding.h"
#include "row_text.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kestalib {
namespace {

// A block of rows as the driver leaves it, bound column-wise, in a buffer of
// exactly its size so that AddressSanitizer sees any read past it. Values are
// set in row `row`; a block of one row is a single bound row.
class Row {
public:
    explicit Row(std::vector<ColumnDescription> columns, std::size_t rows = 1)
        : layout_(lay_out_row(columns)), rows_(rows), bytes_(layout_.block_length(rows)) {}

    Row& at(std::size_t row) {
        row_ = row;
        return *this;
    }
    template <typename Value>
    Row& set(std::size_t column, Value value) {
        std::memcpy(data(column), &value, sizeof value);
        return indicate(column, sizeof value);
    }
    Row& set_text(std::size_t column, const std::string& text, SQLLEN indicator) {
        std::memcpy(data(column), text.data(), text.size());
        return indicate(column, indicator);
    }
    Row& indicate(std::size_t column, SQLLEN indicator) {
        std::memcpy(bytes_.data() + layout_.indicator_offset(column, rows_) + row_ * sizeof indicator, &indicator,
                    sizeof indicator);
        return *this;
    }
    std::string text(WholeTextSource* whole = nullptr) const {
        std::string text;
        append_row_text(BoundBlock{layout_, bytes_.data(), rows_}, row_, text, whole);
        return text;
    }

private:
    std::byte* data(std::size_t column) {
        return bytes_.data() + layout_.data_offset(column, rows_) + row_ * layout_.columns[column].length;
    }

    RowLayout layout_;
    std::size_t rows_;
    std::size_t row_ = 0;
    std::vector<std::byte> bytes_;
};

// Whole values as a driver would give them again, and the columns asked for.
class FakeWholeText final : public WholeTextSource {
public:
    explicit FakeWholeText(std::vector<std::string> values, bool available = true)
        : values_(std::move(values)), available_(available) {}

    bool append_whole_text(std::size_t index, std::string& text) override {
        asked.push_back(index);
        if (!available_) return false;
        text += values_[index];
        return true;
    }

    std::vector<std::size_t> asked;

private:
    std::vector<std::string> values_;
    bool available_;
};

std::string printf_f(double value) {
    std::vector<char> text(400);
    std::snprintf(text.data(), text.size(), "%f", value);
    return text.data();
}

TEST(RowTextUnit, NumbersAsPrintfWritesThem) {
    Row row({{SQL_INTEGER, 10}, {SQL_SMALLINT, 5}, {SQL_BIGINT, 19}});
    EXPECT_EQ(row.set(0, SQLBIGINT{-2147483647 - 1}).set(1, SQLSMALLINT{-32768}).set(2, SQLBIGINT{1}).text(),
              "-2147483648*hah*-32768*hah*1*hah*");
    EXPECT_EQ(row.set(0, SQLBIGINT{0}).set(1, SQLSMALLINT{32767}).set(2, SQLBIGINT{-1}).text(),
              "0*hah*32767*hah*-1*hah*");
    // Integers are bound as 64 bits: the widest values come out whole.
    EXPECT_EQ(row.set(0, SQLBIGINT{INT64_MAX}).set(2, SQLBIGINT{INT64_MIN}).text(),
              "9223372036854775807*hah*32767*hah*-9223372036854775808*hah*");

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
    row.set(0, SQLBIGINT{5}).set_text(1, "abc", 3).set(2, 1.0);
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
    row.set_text(0, "\x01\x02\x03\x04", 4).set(1, SQLBIGINT{9}).indicate(2, 7).set_text(3, "zz", 2);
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

// Rows of one block keep their values apart: each row reads its own element
// of every column's array and its own indicators.
TEST(RowTextUnit, RowsOfABlock) {
    Row block({{SQL_INTEGER, 10}, {SQL_VARCHAR, 3}, {SQL_DOUBLE, 15}}, 8);
    for (std::size_t row = 0; row < 8; ++row) {
        block.at(row).set(0, static_cast<SQLBIGINT>(row) * 1000).set(2, static_cast<double>(row) / 2);
        if (row % 3 == 0) {
            block.indicate(1, SQL_NULL_DATA);
        } else {
            block.set_text(1, std::string(row, 'a' + static_cast<char>(row)), static_cast<SQLLEN>(row));
        }
    }
    for (std::size_t row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        const std::string name = row % 3 == 0 ? "" : std::string(row, 'a' + static_cast<char>(row));
        EXPECT_EQ(block.at(row).text(),
                  std::to_string(row * 1000) + "*hah*" + name + "*hah*" + printf_f(static_cast<double>(row) / 2) + "*hah*");
    }
}

// A text cut at its buffer (or of a length the driver cannot tell) comes
// whole from the source; nothing else asks it, and without it the cut stays.
TEST(RowTextUnit, CutTextComesWholeFromTheSource) {
    Row row({{SQL_VARCHAR, 1}, {SQL_VARCHAR, 1}, {SQL_INTEGER, 10}, {SQL_BINARY, 4}}, 8);  // 5-byte texts
    const std::vector<std::string> whole = {"abcdefgh", "12345678", "", ""};
    row.at(5).set_text(0, "abcd", 8).set_text(1, "1234", 4).set(2, SQLBIGINT{3}).set_text(3, "zzzz", 100);
    FakeWholeText source(whole);
    EXPECT_EQ(row.text(&source), "abcdefgh*hah*1234*hah*3*hah*");
    EXPECT_EQ(source.asked, (std::vector<std::size_t>{0}));

    row.indicate(1, SQL_NO_TOTAL);
    FakeWholeText unknown_length(whole);
    EXPECT_EQ(row.text(&unknown_length), "abcdefgh*hah*12345678*hah*3*hah*");
    EXPECT_EQ(unknown_length.asked, (std::vector<std::size_t>{0, 1}));

    FakeWholeText refusing(whole, false);
    EXPECT_EQ(row.text(&refusing), "abcd*hah**hah*3*hah*");
    EXPECT_EQ(row.text(), "abcd*hah**hah*3*hah*");
}

}  // namespace
}  // namespace kestalib
