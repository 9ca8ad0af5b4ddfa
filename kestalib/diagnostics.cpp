/*
 * Drains the driver's error records into strings and formats them as one line of text. Since
 * reading removes the records, a caller that needs them twice has to keep the returned vector.
 */
#include "diagnostics.h"

#include <sqlext.h>

#include <array>
#include <cstring>

namespace kestalib {

namespace {

constexpr SQLSMALLINT message_room = 512;
// Each SQLError call removes the record it returns; the bound only guards
// against a driver that never runs out.
constexpr int max_records = 64;

}  // namespace

std::vector<DiagnosticRecord> take_diagnostics(SQLHENV environment, SQLHDBC connection, SQLHSTMT statement) {
    std::vector<DiagnosticRecord> records;
    // Five SQLSTATE characters and the terminating zero.
    std::array<SQLCHAR, 6> state{};
    std::array<SQLCHAR, message_room> message{};
    for (int count = 0; count < max_records; ++count) {
        SQLINTEGER native = 0;
        SQLSMALLINT message_length = 0;
        const SQLRETURN rc = SQLError(environment, connection, statement, state.data(), &native, message.data(),
                                      message_room, &message_length);
        // Running out of records ends the loop here, as does a failing call. A message cut to fit
        // the buffer counts as success with info and is kept.
        if (!SQL_SUCCEEDED(rc)) break;
        const auto* text = reinterpret_cast<const char*>(message.data());
        // The lengths are bounded by the buffers, so a missing terminator cannot make the read run
        // past them.
        records.push_back({
            .state = std::string(reinterpret_cast<const char*>(state.data()),
                                 strnlen(reinterpret_cast<const char*>(state.data()), state.size() - 1)),
            .native = native,
            .message = std::string(text, strnlen(text, message.size() - 1)),
        });
    }
    return records;
}

// No records give an empty string.
std::string statement_error_text(const std::vector<DiagnosticRecord>& records) {
    std::string text;
    for (const DiagnosticRecord& record : records) {
        text += "[state: ";
        text += record.state;
        text += "][native: ";
        text += std::to_string(record.native);
        text += "][message: ";
        text += record.message;
        text += ']';
    }
    return text;
}

}  // namespace kestalib
