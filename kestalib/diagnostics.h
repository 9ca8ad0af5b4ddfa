// The diagnostic records a driver leaves after a failed call.
#pragma once

#include <sql.h>

#include <string>
#include <vector>

namespace kestalib {

struct DiagnosticRecord {
    std::string state;
    SQLINTEGER native = 0;
    std::string message;
};

// Takes every record that SQLError delivers for the most specific handle
// given (statement, else connection, else environment), oldest first.
std::vector<DiagnosticRecord> take_diagnostics(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement);

// "[state: S][native: N][message: M]" per record, one after another.
std::string statement_error_text(const std::vector<DiagnosticRecord>& records);

}  // namespace kestalib
