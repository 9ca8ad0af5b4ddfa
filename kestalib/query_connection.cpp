/*
 * Owns the environment and connection handles and runs statements that return no rows. connect()
 * allocates the environment, then the connection, then logs in; close() undoes this in reverse and
 * resets both handles. connect() overwrites the handles, so close() must come before another
 * attempt, even after a refused one. The connected flag is set only by a successful login, and
 * run() depends on it.
 */
#include "query_connection.h"

#include "debug_note.h"
#include "diagnostics.h"
#include "odbc_text.h"
#include "result_codes.h"

#include <sqlext.h>

#include <limits>

namespace kestalib {

namespace {

// ODBC takes these lengths as signed 16-bit values, at most 32767. A text of 40000 bytes would
// turn into -25536 in the cast below.
bool fits_odbc_length(const std::string& text) { return text.size() <= std::numeric_limits<SQLSMALLINT>::max(); }

SQLSMALLINT odbc_length(const std::string& text) { return static_cast<SQLSMALLINT>(text.size()); }

}  // namespace

// Whatever handles are left go, open or not (a refused connect leaves some).
QueryConnection::~QueryConnection() { close(); }

std::int32_t QueryConnection::connect(const ConnectionSettings& settings) {
    last_message_.clear();
    // Checked before anything is allocated, so this refusal leaves no handles behind.
    if (!fits_odbc_length(settings.data_source) || !fits_odbc_length(settings.user) ||
        !fits_odbc_length(settings.password)) {
        last_message_ = "a connection setting is longer than ODBC can pass";
        return result::connect_refused;
    }
    SQLRETURN rc = SQLAllocEnv(&environment_);
    if (!SQL_SUCCEEDED(rc)) {
        // Reset to null so that close() does not free a handle that was never allocated.
        environment_ = SQL_NULL_HENV;
        return result::env_alloc_failed;
    }
    rc = SQLAllocConnect(environment_, &connection_);
    if (!SQL_SUCCEEDED(rc)) {
        connection_ = SQL_NULL_HDBC;
        return result::connection_alloc_failed;
    }
    // An empty user or password goes as length 0, the way ODBC says "absent".
    rc = SQLConnect(connection_, odbc_text(settings.data_source.c_str()), odbc_length(settings.data_source),
                    odbc_text(settings.user.c_str()), odbc_length(settings.user), odbc_text(settings.password.c_str()),
                    odbc_length(settings.password));
    if (!SQL_SUCCEEDED(rc)) {
        // Must happen while the connection handle still exists, since the records hang on it.
        take_connect_message();
        return result::connect_refused;
    }
    connected_ = true;
    return result::ok;
}

void QueryConnection::take_connect_message() {
    // Asks the connection first and then the environment alone. The last record of each replaces
    // the message, so an environment record wins over a connection one; with no records the
    // message stays empty.
    for (SQLHDBC connection : {connection_, SQLHDBC{SQL_NULL_HDBC}}) {
        const auto records = take_diagnostics(environment_, connection, SQL_NULL_HSTMT);
        if (!records.empty()) last_message_ = records.back().message;
    }
}

std::int32_t QueryConnection::close() {
    // Makes a repeated close harmless, including the one from the destructor after an explicit
    // close().
    if (environment_ == SQL_NULL_HENV && connection_ == SQL_NULL_HDBC) return result::nothing_to_close;
    std::int32_t outcome = result::ok;
    SQLRETURN rc = SQL_SUCCESS;
    // Every handle is released even after a failure, so none outlives the
    // object; the first failure is what close() reports.
    if (connection_ != SQL_NULL_HDBC) {
        // A refused login leaves a handle that was never connected, which is freed without a
        // disconnect.
        if (connected_) {
            rc = SQLDisconnect(connection_);
            if (!SQL_SUCCEEDED(rc)) outcome = result::disconnect_failed;
            connected_ = false;
        }
        rc = SQLFreeConnect(connection_);
        // An earlier failure keeps its code; a failed free is reported only if everything before
        // it went well.
        if (!SQL_SUCCEEDED(rc) && outcome == result::ok) outcome = result::disconnect_failed;
        connection_ = SQL_NULL_HDBC;
    }
    if (environment_ != SQL_NULL_HENV) {
        rc = SQLFreeEnv(environment_);
        if (!SQL_SUCCEEDED(rc) && outcome == result::ok) outcome = result::env_release_failed;
        environment_ = SQL_NULL_HENV;
    }
    return outcome;
}

std::int32_t QueryConnection::run(const char* statement) {
    // Handles left by a refused connect do not count as a connection.
    if (!connected_) return result::other_failure;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocStmt(connection_, &handle);
    if (!SQL_SUCCEEDED(rc)) return result::other_failure;
    rc = SQLExecDirect(handle, odbc_text(statement), SQL_NTS);
    // An update that matches no row answers "no data": the statement still ran.
    const bool ran = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    // The diagnostics belong to the statement handle, so they are read before it is dropped.
    if (!ran)
        debug_note("statement failed: " + statement_error_text(take_diagnostics(environment_, connection_, handle)));
    // Reached whether the statement ran or failed, so the handle never outlives the call.
    SQLFreeStmt(handle, SQL_DROP);
    return ran ? result::ok : result::other_failure;
}

}  // namespace kestalib
