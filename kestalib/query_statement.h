// One run of a row-returning statement: its ODBC statement, the row-wise
// bound row buffer and the walk through the rows, one at a time.
#pragma once

#include "column_binding.h"

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestalib {

class QueryStatement {
public:
    explicit QueryStatement(SQLHDBC connection) : connection_(connection) {}
    QueryStatement(const QueryStatement&) = delete;
    QueryStatement& operator=(const QueryStatement&) = delete;
    ~QueryStatement();

    // Prepares, executes, binds and fetches the first row. Result codes of
    // result_codes.h; a failure leaves the driver's records in error_text().
    std::int32_t open(const char* statement);
    // Moves to the next row; at the end has_row() turns false.
    std::int32_t fetch_next();
    bool has_row() const { return has_row_; }
    // Appends the current row's text.
    void append_row_text(std::string& text) const;

    const RowLayout& layout() const { return layout_; }
    const std::string& error_text() const { return error_text_; }

private:
    std::int32_t describe_columns();
    std::int32_t bind_columns();
    void take_error_text();

    SQLHDBC connection_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
    RowLayout layout_;
    // The rowset is one row, at the start; one spare row follows it.
    std::vector<std::byte> rows_;
    // Two entries, one per row of the buffer: the driver fills one per
    // fetched row and the rowset is a single row.
    std::vector<SQLUSMALLINT> row_status_;
    SQLULEN rows_fetched_ = 0;
    bool has_row_ = false;
    std::string error_text_;
};

}  // namespace kestalib
