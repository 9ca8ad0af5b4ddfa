/*
 * Runs SQL for tests through plain ODBC calls on a connection of its own, apart from the library's
 * query classes. The constructor opens the connection and the destructor closes it. In between,
 * execute() and text() each create a Statement for one call, so no cursor stays open after they
 * return. A refused connection or a failed statement is thrown as std::runtime_error with the text
 * from odbc_messages().
 */
#include "direct_connection.h"

#include <sqlext.h>

#include <array>
#include <stdexcept>

namespace kestalib_testing {

namespace {

// The driver's messages for a handle, one per line.
std::string odbc_messages(SQLSMALLINT handle_type, SQLHANDLE handle) {
    std::string messages;
    // Diagnostic records are numbered from 1; asking for one past the last does not succeed, which
    // ends the loop.
    for (SQLSMALLINT record = 1;; ++record) {
        std::array<SQLCHAR, 6> state{};
        std::array<SQLCHAR, 1024> message{};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(handle_type, handle, record, state.data(), &native, message.data(),
                                         static_cast<SQLSMALLINT>(message.size()), &length)))
            break;
        messages += reinterpret_cast<const char*>(state.data());
        messages += ' ';
        messages += reinterpret_cast<const char*>(message.data());
        messages += '\n';
    }
    return messages;
}

// The ODBC calls take non-const pointers even for text they only read, hence the cast. The pointer
// holds only while the string lives unchanged.
SQLCHAR* odbc_text(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

// Frees a statement handle however the test leaves.
struct Statement {
    explicit Statement(SQLHDBC connection) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle)))
            throw std::runtime_error("cannot allocate a statement: " + odbc_messages(SQL_HANDLE_DBC, connection));
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }

    void run(const std::string& statement) const {
        const SQLRETURN rc = SQLExecDirect(handle, odbc_text(statement), SQL_NTS);
        // ODBC 3 answers SQL_NO_DATA when an update or delete touches no rows, which is not an
        // error here.
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA)
            throw std::runtime_error(statement + ": " + odbc_messages(SQL_HANDLE_STMT, handle));
    }

    SQLHSTMT handle = SQL_NULL_HSTMT;
};

}  // namespace

DirectConnection::DirectConnection(const Login& login) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment_);
    // The version must be declared before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(environment_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, environment_, &connection_);
    const SQLRETURN rc = SQLConnect(connection_, odbc_text(login.data_source), SQL_NTS, odbc_text(login.user), SQL_NTS,
                                    odbc_text(login.password), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        // The messages are read first because freeing the handle discards its records. The handles
        // are freed here since a constructor that throws gets no destructor call.
        const std::string messages = odbc_messages(SQL_HANDLE_DBC, connection_);
        SQLFreeHandle(SQL_HANDLE_DBC, connection_);
        SQLFreeHandle(SQL_HANDLE_ENV, environment_);
        throw std::runtime_error("cannot connect to " + login.data_source + ": " + messages);
    }
}

DirectConnection::~DirectConnection() {
    SQLDisconnect(connection_);
    SQLFreeHandle(SQL_HANDLE_DBC, connection_);
    SQLFreeHandle(SQL_HANDLE_ENV, environment_);
}

void DirectConnection::execute(const std::string& statement) { Statement(connection_).run(statement); }

std::string DirectConnection::text(const std::string& query) {
    const Statement statement(connection_);
    statement.run(query);
    if (SQLFetch(statement.handle) != SQL_SUCCESS) throw std::runtime_error(query + ": no row");
    std::array<char, 4096> value{};
    SQLLEN length = 0;
    if (!SQL_SUCCEEDED(SQLGetData(statement.handle, 1, SQL_C_CHAR, value.data(), value.size(), &length)))
        throw std::runtime_error(query + ": " + odbc_messages(SQL_HANDLE_STMT, statement.handle));
    // NULL and an empty value both come back as an empty string.
    return length == SQL_NULL_DATA ? std::string() : std::string(value.data());
}

}  // namespace kestalib_testing
