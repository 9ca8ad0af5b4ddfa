// The library-wide query: one connection, the last statement text, the row
// whose text is the result, and that text.
#pragma once

#include "query_connection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kestalib {

enum class FetchMode : unsigned short { next = 1, first = 2, last = 3, prior = 4 };

class QueryState {
public:
    QueryState();
    QueryState(const QueryState&) = delete;
    QueryState& operator=(const QueryState&) = delete;
    ~QueryState();

    bool connect();
    void disconnect();
    bool execute(const char* statement, bool returns_rows);
    void fetch(unsigned short mode);
    const char* result() const { return result_text_.c_str(); }
    void end_query() { current_row_ = 0; }

private:
    bool walk_rows(const char* statement);

    std::string last_statement_;
    std::int32_t current_row_ = 0;
    std::int32_t row_count_ = 0;
    bool connected_ = false;
    std::unique_ptr<QueryConnection> connection_;
    std::string result_text_;
};

}  // namespace kestalib
