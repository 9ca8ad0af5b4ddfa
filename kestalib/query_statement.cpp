#include "query_statement.h"

#include "diagnostics.h"
#include "odbc_text.h"
#include "result_codes.h"

#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kestalib {

namespace {

constexpr SQLSMALLINT column_name_room = 255;
// A block holds up to 256 rows in at most 256 KiB: enough rows per call to
// make the driver manager's cost per call vanish, few enough bytes to stay
// in the cache. Wide rows (long text columns) get fewer rows.
constexpr std::size_t block_budget_bytes = 256 * 1024;
constexpr std::size_t most_block_rows = 256;
// A count of rows that is a multiple of 8 puts every column's array, and so
// every 8-byte value and indicator in it, on an 8-byte boundary.
constexpr std::size_t aligning_rows = 8;
// The piece in which a cut text value is read again.
constexpr std::size_t text_piece_bytes = 16 * 1024;

std::size_t rows_per_block(std::size_t row_length) {
    const std::size_t rows = std::clamp<std::size_t>(block_budget_bytes / std::max<std::size_t>(row_length, 1), 1,
                                                     most_block_rows);
    return rows >= aligning_rows ? rows - rows % aligning_rows : rows;
}

bool set_option(SQLHSTMT handle, SQLINTEGER option, SQLULEN value) {
    return SQL_SUCCEEDED(SQLSetStmtAttr(handle, option, reinterpret_cast<SQLPOINTER>(value), 0));
}

bool set_pointer(SQLHSTMT handle, SQLINTEGER option, void* pointer) {
    return SQL_SUCCEEDED(SQLSetStmtAttr(handle, option, pointer, 0));
}

// A driver may answer "still executing" to any call; the call is then made
// again until it has a real answer.
template <typename Call>
SQLRETURN until_done(Call call) {
    SQLRETURN rc;
    do {
        rc = call();
    } while (rc == SQL_STILL_EXECUTING);
    return rc;
}

}  // namespace

QueryStatement::~QueryStatement() {
    if (handle_ != SQL_NULL_HSTMT) SQLFreeStmt(handle_, SQL_DROP);
}

void QueryStatement::take_error_text() {
    error_text_ = statement_error_text(take_diagnostics(SQL_NULL_HENV, connection_, handle_));
}

std::int32_t QueryStatement::open(const char* statement, std::optional<std::int64_t> only_row) {
    only_row_ = only_row;
    if (!SQL_SUCCEEDED(SQLAllocStmt(connection_, &handle_))) {
        // No statement handle: the records hang on the connection.
        handle_ = SQL_NULL_HSTMT;
        take_error_text();
        return result::statement_alloc_failed;
    }
    // Statement options go through SQLSetStmtAttr, whose attribute numbers
    // are the option numbers of SQLSetStmtOption for the cursor type (6) and
    // the bind type (5).
    if (!set_option(handle_, SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY)) return result::option_failed;
    if (!SQL_SUCCEEDED(until_done([&] { return SQLPrepare(handle_, odbc_text(statement), SQL_NTS); }))) {
        take_error_text();
        return result::prepare_failed;
    }
    if (!SQL_SUCCEEDED(until_done([&] { return SQLExecute(handle_); }))) {
        take_error_text();
        return result::execute_failed;
    }
    if (const std::int32_t described = describe_columns(); result::failed(described)) return described;
    if (const std::int32_t set_up = set_up_block(); result::failed(set_up)) return set_up;
    if (!only_row_) {
        if (const std::int32_t bound = bind_columns(); result::failed(bound)) return bound;
    }
    return fetch_block();
}

std::int32_t QueryStatement::describe_columns() {
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(until_done([&] { return SQLNumResultCols(handle_, &count); })) || count < 0)
        return result::describe_failed;
    std::vector<ColumnDescription> columns(static_cast<std::size_t>(count));
    std::array<SQLCHAR, column_name_room + 1> name{};
    for (SQLUSMALLINT column = 1; column <= columns.size(); ++column) {
        ColumnDescription& description = columns[column - 1u];
        SQLSMALLINT name_length = 0;
        SQLSMALLINT decimals = 0;
        SQLSMALLINT nullable = 0;
        if (!SQL_SUCCEEDED(until_done([&] {
                return SQLDescribeCol(handle_, column, name.data(), column_name_room, &name_length,
                                      &description.sql_type, &description.size, &decimals, &nullable);
            })))
            return result::describe_failed;
    }
    layout_ = lay_out_row(columns);
    return result::ok;
}

std::int32_t QueryStatement::set_up_block() {
    block_rows_ = rows_per_block(layout_.row_length);
    block_.assign(layout_.block_length(block_rows_), std::byte{0});
    row_status_.assign(block_rows_, SQL_ROW_NOROW);
    if (!set_option(handle_, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN) ||
        !set_pointer(handle_, SQL_ATTR_ROWS_FETCHED_PTR, &rows_fetched_) ||
        !set_pointer(handle_, SQL_ATTR_ROW_STATUS_PTR, row_status_.data()))
        return result::option_failed;
    // A driver that refuses row arrays fetches single rows into the block.
    use_rowset_size(block_rows_);
    rowset_limit_ = rowset_rows_;
    return result::ok;
}

bool QueryStatement::use_rowset_size(std::size_t rows) {
    if (rows == rowset_rows_) return true;
    const SQLRETURN rc = SQLSetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0);
    if (rc == SQL_SUCCESS) {
        rowset_rows_ = rows;
        return true;
    }
    // Refused, or changed to a size of the driver's own: the statement
    // fetches what it now says, as long as the block has room for it.
    SQLULEN taken = 0;
    if (SQL_SUCCEEDED(SQLGetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE, &taken, 0, nullptr)) && taken >= 1 &&
        taken <= block_rows_) {
        rowset_rows_ = taken;
    } else {
        set_option(handle_, SQL_ATTR_ROW_ARRAY_SIZE, 1);
        rowset_rows_ = 1;
    }
    return rowset_rows_ == rows;
}

// With only one row wanted, the columns are bound for the rowset that holds
// it and released again after it.
std::int32_t QueryStatement::bind_for(std::size_t rows) {
    if (!only_row_) return result::ok;
    const bool holds_it = *only_row_ >= rows_before_ && *only_row_ - rows_before_ < static_cast<std::int64_t>(rows);
    if (holds_it == bound_) return result::ok;
    if (holds_it) return bind_columns();
    SQLFreeStmt(handle_, SQL_UNBIND);
    bound_ = false;
    return result::ok;
}

std::int32_t QueryStatement::bind_columns() {
    for (std::size_t index = 0; index < layout_.columns.size(); ++index) {
        const ColumnBinding& column = layout_.columns[index];
        // Byte strings never reach the row text: the driver need not copy them.
        if (column.bound_type == SQL_C_BINARY) continue;
        auto* indicators = reinterpret_cast<SQLLEN*>(block_.data() + layout_.indicator_offset(index, block_rows_));
        if (!SQL_SUCCEEDED(SQLBindCol(handle_, static_cast<SQLUSMALLINT>(column.column), column.bound_type,
                                      block_.data() + layout_.data_offset(index, block_rows_), column.length,
                                      indicators))) {
            take_error_text();
            return result::bind_failed;
        }
    }
    bound_ = true;
    return result::ok;
}

std::size_t QueryStatement::rows_before_failure() const {
    const std::size_t delivered = std::min<std::size_t>(rows_fetched_, rowset_rows_);
    for (std::size_t row = 0; row < delivered; ++row) {
        if (row_status_[row] == SQL_ROW_ERROR) return row;
    }
    return delivered;
}

std::int32_t QueryStatement::fetch_block() {
    rows_before_ += static_cast<std::int64_t>(rows_ready_);
    rows_ready_ = 0;
    position_ = 0;
    if (at_end_) {
        has_row_ = false;
        return result::ok;
    }
    // The block stops short of the row wanted, which then comes alone. A size
    // the driver refuses leaves the rowset as it is.
    std::size_t rows = rowset_limit_;
    if (only_row_ && *only_row_ >= rows_before_ &&
        *only_row_ - rows_before_ < static_cast<std::int64_t>(rowset_limit_)) {
        rows = std::max<std::size_t>(static_cast<std::size_t>(*only_row_ - rows_before_), 1);
    }
    use_rowset_size(rows);
    if (const std::int32_t bound = bind_for(rowset_rows_); result::failed(bound)) {
        at_end_ = true;
        has_row_ = false;
        return bound;
    }
    rows_fetched_ = 0;
    const SQLRETURN rc = until_done([&] { return SQLFetch(handle_); });
    if (rc == SQL_NO_DATA) {
        at_end_ = true;
        has_row_ = false;
        return result::ok;
    }
    // The rows before a failed one are walked as they would be one at a
    // time; the failure comes when the walk reaches it.
    rows_ready_ = rows_before_failure();
    const bool row_failed = !SQL_SUCCEEDED(rc) || rows_ready_ < std::min<std::size_t>(rows_fetched_, rowset_rows_);
    if (row_failed) {
        at_end_ = true;
        take_error_text();
    }
    // A driver that answers success without delivering a row leaves nothing
    // in the block to read.
    has_row_ = rows_ready_ > 0;
    failure_pending_ = row_failed && has_row_;
    return row_failed && !has_row_ ? result::fetch_failed : result::ok;
}

std::int32_t QueryStatement::fetch_next() {
    if (!has_row_) return result::ok;
    if (++position_ < rows_ready_) return result::ok;
    if (failure_pending_) {
        failure_pending_ = false;
        has_row_ = false;
        return result::fetch_failed;
    }
    return fetch_block();
}

void QueryStatement::append_row_text(std::string& text) {
    kestalib::append_row_text(BoundBlock{layout_, block_.data(), block_rows_}, position_, text, this);
}

bool QueryStatement::append_whole_text(std::size_t index, std::string& text) {
    // Within a block of several rows the driver must first be told which row
    // is meant; a driver that cannot read values of a block row again says no.
    if (rowset_rows_ > 1 &&
        !SQL_SUCCEEDED(SQLSetPos(handle_, static_cast<SQLSETPOSIROW>(position_ + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE)))
        return false;
    const auto column = static_cast<SQLUSMALLINT>(layout_.columns[index].column);
    std::string value;
    std::vector<char> piece(text_piece_bytes);
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN rc = until_done([&] {
            return SQLGetData(handle_, column, SQL_C_CHAR, piece.data(), static_cast<SQLLEN>(piece.size()), &indicator);
        });
        // No data: the value ended with the piece before.
        if (rc == SQL_NO_DATA || indicator == SQL_NULL_DATA) break;
        if (!SQL_SUCCEEDED(rc)) return false;
        // Every piece but the last fills the buffer up to its terminating zero.
        const bool full = indicator == SQL_NO_TOTAL || indicator >= static_cast<SQLLEN>(piece.size());
        value.append(piece.data(), full ? piece.size() - 1 : static_cast<std::size_t>(indicator));
        if (rc == SQL_SUCCESS) break;
    }
    // As with the bound buffer, the text ends at a zero byte.
    text.append(value.data(), strnlen(value.data(), value.size()));
    return true;
}

}  // namespace kestalib
