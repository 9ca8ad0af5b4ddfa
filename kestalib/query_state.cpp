#include "query_state.h"

#include "debug_note.h"
#include "query_statement.h"
#include "result_codes.h"
#include "settings.h"
#include "wait_cursor.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace kestalib {

QueryState::QueryState() : connection_(std::make_unique<QueryConnection>()) {}

QueryState::~QueryState() { disconnect(); }

bool QueryState::connect() {
    // After DisConnect the object is gone: a new one takes its place.
    if (!connection_) connection_ = std::make_unique<QueryConnection>();
    // Connecting again replaces the open connection instead of leaking it.
    if (connected_) {
        connection_->close();
        connected_ = false;
    }
    const std::optional<ConnectionSettings> settings =
        load_settings([](const char* name) { return std::getenv(name); });
    if (!settings) return false;  // the settings file's note says which line
    const std::int32_t outcome = connection_->connect(*settings);
    if (result::failed(outcome)) {
        debug_note("cannot connect to data source \"" + settings->data_source + "\" as user \"" + settings->user +
                   "\": " + connection_->last_message());
        connection_->close();
        return false;
    }
    connected_ = true;
    return true;
}

void QueryState::disconnect() {
    if (connected_) connection_->close();
    connection_.reset();
    connected_ = false;
}

bool QueryState::execute(const char* statement, bool returns_rows) {
    if (statement == nullptr) {
        row_count_ = 0;
        result_text_.clear();
        return false;
    }
    if (last_statement_ != statement) {
        current_row_ = 0;
        last_statement_ = statement;
    }
    row_count_ = 0;
    result_text_.clear();
    const WaitCursor wait;
    if (!connected_) return false;
    if (!returns_rows) return !result::failed(connection_->run(statement));
    return walk_rows(statement);
}

bool QueryState::walk_rows(const char* statement) {
    QueryStatement query(connection_->handle());
    if (const std::int32_t opened = query.open(statement, current_row_); result::failed(opened)) {
        std::array<char, 16> code;
        std::snprintf(code.data(), code.size(), "0x%08X", static_cast<std::uint32_t>(opened));
        debug_note("statement failed (" + std::string(code.data()) + "): " + query.error_text());
        return false;
    }
    // Every row is walked and counted; only the values of the row that the
    // result keeps are fetched and made into text, before the walk moves on.
    while (query.has_row()) {
        if (current_row_ == row_count_) query.append_row_text(result_text_);
        // A fetch that fails ends the walk as the end of the rows would.
        if (result::failed(query.fetch_next())) debug_note("fetch failed: " + query.error_text());
        ++row_count_;
    }
    return true;
}

void QueryState::fetch(unsigned short mode) {
    switch (static_cast<FetchMode>(mode)) {
    case FetchMode::next:
        if (current_row_ == row_count_) return;
        ++current_row_;
        break;
    case FetchMode::first:
        current_row_ = 0;
        break;
    case FetchMode::last:
        current_row_ = row_count_ - 1;
        break;
    case FetchMode::prior:
        if (current_row_ > 0) --current_row_;
        break;
    default:
        return;
    }
    // The same text: execute() keeps current_row_ and last_statement_.
    execute(last_statement_.c_str(), true);
}

}  // namespace kestalib
