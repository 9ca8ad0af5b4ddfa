// The one ODBC connection of the library: environment and connection handles,
// connect, close, and statements that return no rows.
#pragma once

#include "settings.h"

#include <sql.h>

#include <cstdint>
#include <string>

namespace kestalib {

class QueryConnection {
public:
    QueryConnection() = default;
    QueryConnection(const QueryConnection&) = delete;
    QueryConnection& operator=(const QueryConnection&) = delete;
    ~QueryConnection();

    // Result codes of result_codes.h. A refused connect leaves the driver's
    // last message in last_message() and its handles allocated until close().
    std::int32_t connect(const ConnectionSettings& settings);
    std::int32_t close();
    // Runs a statement that returns no rows on a statement handle of its own.
    std::int32_t run(const char* statement);

    bool connected() const { return connected_; }
    SQLHDBC handle() const { return connection_; }
    const std::string& last_message() const { return last_message_; }

private:
    void take_connect_message();

    bool connected_ = false;
    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
    std::string last_message_;
};

}  // namespace kestalib
