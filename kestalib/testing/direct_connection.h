// A plain ODBC connection beside the library: it makes the tables a test
// reads through the library and checks what the library changed.
#pragma once

#include <sql.h>

#include <string>

namespace kestalib_testing {

struct Login {
    std::string data_source;
    std::string user;
    std::string password;
};

class DirectConnection {
public:
    // Throws std::runtime_error with the driver's messages when refused.
    explicit DirectConnection(const Login& login);
    DirectConnection(const DirectConnection&) = delete;
    DirectConnection& operator=(const DirectConnection&) = delete;
    ~DirectConnection();

    // Runs statements that return no rows; throws with the driver's messages
    // on failure.
    void execute(const std::string& statement);
    // The first column of the first row as text; throws when there is none.
    std::string text(const std::string& query);

    SQLHDBC handle() const { return connection_; }

private:
    SQLHENV environment_ = SQL_NULL_HENV;
    SQLHDBC connection_ = SQL_NULL_HDBC;
};

}  // namespace kestalib_testing
