// One run of a row-returning statement: its ODBC statement, the block of rows
// fetched at once into column-wise bound arrays, and the walk through them.
#pragma once

#include "column_binding.h"
#include "row_text.h"

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestalib {

class QueryStatement : private WholeTextSource {
public:
    explicit QueryStatement(SQLHDBC connection) : connection_(connection) {}
    QueryStatement(const QueryStatement&) = delete;
    QueryStatement& operator=(const QueryStatement&) = delete;
    ~QueryStatement();

    // Prepares, executes, binds and fetches the first row. Result codes of
    // result_codes.h; a failure leaves the driver's records in error_text().
    // With `only_row` (0-based) only that row's values are fetched, alone, so
    // that its text values can be read whole however long they are; the
    // other rows are only counted, and the driver need not convert their
    // values. Without it every row's values are fetched.
    std::int32_t open(const char* statement, std::optional<std::int64_t> only_row = std::nullopt);
    // Moves to the next row; at the end has_row() turns false. A failure
    // comes when the walk reaches the row that could not be fetched.
    std::int32_t fetch_next();
    bool has_row() const { return has_row_; }
    // Appends the current row's text (with `only_row`, on that row only); cut
    // text values come whole where the driver can give them again (always on
    // the row fetched alone).
    void append_row_text(std::string& text);

    const RowLayout& layout() const { return layout_; }
    // The most rows fetched per call.
    std::size_t rowset_limit() const { return rowset_limit_; }
    const std::string& error_text() const { return error_text_; }

private:
    std::int32_t describe_columns();
    std::int32_t set_up_block();
    std::int32_t bind_columns();
    std::int32_t bind_for(std::size_t rows);
    std::int32_t fetch_block();
    std::size_t rows_before_failure() const;
    bool use_rowset_size(std::size_t rows);
    bool append_whole_text(std::size_t index, std::string& text) override;
    void take_error_text();

    SQLHDBC connection_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
    RowLayout layout_;
    std::vector<std::byte> block_;
    std::size_t block_rows_ = 1;    // rows the block has room for
    std::size_t rowset_limit_ = 1;  // the most rows per call the driver took
    std::size_t rowset_rows_ = 1;   // rows the statement fetches per call now
    SQLULEN rows_fetched_ = 0;      // filled by the driver
    std::vector<SQLUSMALLINT> row_status_;  // one per row of the block
    std::size_t rows_ready_ = 0;    // rows of the last rowset that can be read
    std::size_t position_ = 0;      // of the current row within them
    std::int64_t rows_before_ = 0;  // rows of the result before the last rowset
    std::optional<std::int64_t> only_row_;
    bool bound_ = false;
    bool failure_pending_ = false;  // the last rowset ended in a failed row
    bool at_end_ = false;           // no further fetch call is made
    bool has_row_ = false;
    std::string error_text_;
};

}  // namespace kestalib
