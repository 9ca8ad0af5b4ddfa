#include "query_statement.h"

#include "diagnostics.h"
#include "odbc_text.h"
#include "result_codes.h"
#include "row_text.h"

#include <sqlext.h>

#include <array>

namespace kestalib {

namespace {

constexpr SQLUSMALLINT rowset_size = 1;
constexpr SQLSMALLINT column_name_room = 255;

// Statement options go through SQLSetStmtAttr, whose attribute numbers are
// the option numbers of SQLSetStmtOption (cursor type 6, bind type 5): the
// SQLite driver's SQLSetStmtOption refuses the bind type.
bool set_option(SQLHSTMT handle, SQLINTEGER option, SQLULEN value) {
    return SQL_SUCCEEDED(SQLSetStmtAttr(handle, option, reinterpret_cast<SQLPOINTER>(value), 0));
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

std::int32_t QueryStatement::open(const char* statement) {
    if (!SQL_SUCCEEDED(SQLAllocStmt(connection_, &handle_))) {
        // No statement handle: the records hang on the connection.
        handle_ = SQL_NULL_HSTMT;
        take_error_text();
        return result::statement_alloc_failed;
    }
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
    if (!set_option(handle_, SQL_ATTR_ROW_BIND_TYPE, layout_.row_length)) return result::option_failed;
    if (const std::int32_t bound = bind_columns(); result::failed(bound)) return bound;
    return fetch_next();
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
    rows_.assign(layout_.row_length * (rowset_size + 1), std::byte{0});
    return result::ok;
}

std::int32_t QueryStatement::bind_columns() {
    for (std::size_t index = 0; index < layout_.columns.size(); ++index) {
        const ColumnBinding& column = layout_.columns[index];
        auto* indicator = reinterpret_cast<SQLLEN*>(rows_.data() + layout_.indicator_offset(index));
        if (!SQL_SUCCEEDED(SQLBindCol(handle_, static_cast<SQLUSMALLINT>(column.column), column.bound_type,
                                      rows_.data() + column.offset, column.length, indicator))) {
            take_error_text();
            return result::bind_failed;
        }
    }
    row_status_.assign(rowset_size + 1, 0);
    return result::ok;
}

std::int32_t QueryStatement::fetch_next() {
    const SQLRETURN rc =
        until_done([&] { return SQLExtendedFetch(handle_, SQL_FETCH_NEXT, 0, &rows_fetched_, row_status_.data()); });
    if (rc == SQL_NO_DATA) {
        has_row_ = false;
        return result::ok;
    }
    if (!SQL_SUCCEEDED(rc)) {
        has_row_ = false;
        take_error_text();
        return result::fetch_failed;
    }
    // A driver that answers success without delivering a row leaves nothing
    // in the buffer to read.
    has_row_ = rows_fetched_ > 0;
    return result::ok;
}

void QueryStatement::append_row_text(std::string& text) const {
    kestalib::append_row_text(layout_, rows_.data(), text);
}

}  // namespace kestalib
