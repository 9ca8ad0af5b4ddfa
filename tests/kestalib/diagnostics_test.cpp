// Result codes and diagnostic texts of the connection and statement
// operations, against both backends.

#include "diagnostics.h"
#include "backends.h"
#include "odbc_sandbox.h"
#include "query_connection.h"
#include "query_statement.h"
#include "result_codes.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace kestalib {
namespace {

using kestalib_testing::Backend;
using kestalib_testing::OdbcSandbox;

// One or more "[state: S][native: N][message: M]" records: S five letters or
// digits, N a decimal number, M anything up to the next record or the end.
bool well_formed_error_text(const std::string& text) {
    // The read position, shared by the two helpers below. It stays within the text's size, which
    // compare() needs in order not to throw.
    std::size_t at = 0;
    // Moves on only when the expected text stands at the current position. A text that ends too
    // early compares unequal and so fails.
    const auto take = [&](std::string_view expected) {
        if (text.compare(at, expected.size(), expected) != 0) return false;
        at += expected.size();
        return true;
    };
    // Takes as many matching characters as there are and returns their number, so a state of six
    // letters counts 6 and fails the test for exactly 5. The cast to unsigned char is needed
    // because isalnum and isdigit are undefined for negative values.
    const auto take_while = [&](auto wanted) {
        const std::size_t start = at;
        while (at < text.size() && wanted(static_cast<unsigned char>(text[at]))) ++at;
        return at - start;
    };
    // The body runs before the condition is tested, so an empty text fails at the first take
    // instead of passing as zero records.
    do {
        if (!take("[state: ") || take_while([](int c) { return std::isalnum(c); }) != 5 || !take("][native: "))
            return false;
        // Native codes may be negative, as in "[native: -7]". At least one digit must still follow
        // the sign.
        if (at < text.size() && text[at] == '-') ++at;
        if (take_while([](int c) { return std::isdigit(c); }) == 0 || !take("][message: ")) return false;
        // A message may itself contain brackets, as in "cut [short]", so only a "]" directly
        // followed by "[state: " ends it. Adding 1 steps over that "]" and leaves the position on
        // the "[" of the next record.
        const std::size_t next = text.find("][state: ", at);
        at = next == std::string::npos ? text.size() : next + 1;
    } while (at < text.size());
    // The loop accepts whatever the last message holds up to the end, so a missing final bracket
    // is noticed only here. The text cannot be empty at this point.
    return text.back() == ']';
}

// Runs each of its tests against the backend given as the parameter. The tests use QueryConnection
// and QueryStatement directly and pass the login as an argument to connect().
class Diagnostics : public ::testing::TestWithParam<Backend> {
protected:
    ConnectionSettings settings() const {
        const kestalib_testing::Login login = OdbcSandbox::instance().login(GetParam());
        return {login.data_source, login.user, login.password};
    }
};

// Closing is expected to be harmless in every state: before the first connect and after an earlier
// close it reports nothing_to_close, and only the close of an open connection reports ok.
TEST_P(Diagnostics, ConnectAndClose) {
    QueryConnection connection;
    EXPECT_EQ(connection.close(), result::nothing_to_close);
    ASSERT_EQ(connection.connect(settings()), result::ok) << connection.last_message();
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(connection.close(), result::ok);
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.close(), result::nothing_to_close);
}

// The message is a fragment to look for in the connection's last message. It also selects the
// result expected from close(), so rewording the one that starts with "longer" changes that check
// too.
struct Refusal {
    ConnectionSettings settings;
    std::string message;
};

TEST_P(Diagnostics, RefusedConnectKeepsTheLastMessage) {
    // 40000 characters exceed 32767, the largest length an SQLSMALLINT can pass to ODBC. After
    // that refusal close() finds nothing to release, unlike after the others.
    std::vector<Refusal> refusals = {
        {{"NoSuchKestaSource", "", ""}, "Data source name not found"},
        {{std::string(40000, 'x'), "", ""}, "longer than ODBC can pass"},
    };
    if (GetParam() == Backend::postgres) {
        ConnectionSettings wrong = settings();
        wrong.password = "not-the-password";
        refusals.push_back({wrong, "password authentication failed"});
    }
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.message);
        // A new connection for each case, so that no message or handle of an earlier refusal can
        // satisfy the checks.
        QueryConnection connection;
        EXPECT_EQ(connection.connect(refusal.settings), result::connect_refused);
        EXPECT_FALSE(connection.connected());
        EXPECT_NE(connection.last_message().find(refusal.message), std::string::npos) << connection.last_message();
        // The handles of the refused attempt are released by close().
        EXPECT_EQ(connection.close(), refusal.message.starts_with("longer") ? result::nothing_to_close : result::ok);
    }
}

TEST_P(Diagnostics, StatementsWithoutRows) {
    QueryConnection connection;
    // Running a statement before connect() must come back as an ordinary failure code.
    EXPECT_EQ(connection.run("CREATE TABLE never (id INTEGER)"), result::other_failure) << "not connected";
    ASSERT_EQ(connection.connect(settings()), result::ok) << connection.last_message();
    // Clears away a table left by an earlier run. It must succeed when there is none, too.
    EXPECT_EQ(connection.run("DROP TABLE IF EXISTS d_items"), result::ok);
    EXPECT_EQ(connection.run("CREATE TABLE d_items (id INTEGER)"), result::ok);
    // The name is taken now. This failure and the syntax error below share one code, so run() does
    // not tell callers which of them happened.
    EXPECT_EQ(connection.run("CREATE TABLE d_items (id INTEGER)"), result::other_failure);
    EXPECT_EQ(connection.run("SELEKT"), result::other_failure);
}

// One statement that cannot be opened, with the result code expected from each backend and a word
// its message must contain.
struct OpenFailure {
    const char* statement;
    // The drivers differ in which call first sees the statement.
    std::int32_t sqlite_code;
    std::int32_t pg_code;
    const char* words;  // of the driver's message
};

TEST_P(Diagnostics, FailedOpenTextAndCode) {
    // Both drivers report the misspelt keyword at execution. The missing table is already refused
    // by SQLite at prepare, but by PostgreSQL only at execution.
    const std::vector<OpenFailure> failures = {
        {"SELEKT 1", result::execute_failed, result::execute_failed, "syntax error"},
        {"SELECT * FROM no_such_table", result::prepare_failed, result::execute_failed, "no_such_table"},
    };
    QueryConnection connection;
    ASSERT_EQ(connection.connect(settings()), result::ok) << connection.last_message();
    for (const OpenFailure& failure : failures) {
        SCOPED_TRACE(failure.statement);
        // Made anew in each round, so the error text read below belongs to this failure alone. It
        // goes out of scope before the connection whose handle it uses.
        QueryStatement statement(connection.handle());
        EXPECT_EQ(statement.open(failure.statement),
                  GetParam() == Backend::sqlite ? failure.sqlite_code : failure.pg_code);
        EXPECT_FALSE(statement.has_row());
        EXPECT_TRUE(well_formed_error_text(statement.error_text())) << statement.error_text();
        EXPECT_NE(statement.error_text().find(failure.words), std::string::npos) << statement.error_text();
    }
}

TEST_P(Diagnostics, OpenBindsAndWalks) {
    QueryConnection connection;
    ASSERT_EQ(connection.connect(settings()), result::ok) << connection.last_message();
    ASSERT_EQ(connection.run("DROP TABLE IF EXISTS d_walk"), result::ok);
    ASSERT_EQ(connection.run("CREATE TABLE d_walk (id INTEGER, name VARCHAR(10))"), result::ok);
    ASSERT_EQ(connection.run("INSERT INTO d_walk VALUES (1, 'a'), (2, 'b')"), result::ok);
    // Declared after the connection and therefore destroyed before it, while the handle is still
    // valid.
    QueryStatement statement(connection.handle());
    ASSERT_EQ(statement.open("SELECT id, name FROM d_walk ORDER BY id"), result::ok) << statement.error_text();
    ASSERT_EQ(statement.layout().columns.size(), 2u);
    EXPECT_EQ(statement.layout().columns[0].bound_type, SQL_C_SBIGINT);
    EXPECT_EQ(statement.layout().columns[1].bound_type, SQL_C_CHAR);
    std::vector<std::string> rows;
    // open() already stands on the first row, so each round reads before it moves. Fetching first
    // would lose row 1.
    while (statement.has_row()) {
        // Starts empty for every row because append_row_text adds to what the string holds.
        std::string text;
        statement.append_row_text(text);
        rows.push_back(text);
        // Moving past the last row is also expected to return ok. The end shows only in has_row()
        // turning false, and the error text stays empty.
        ASSERT_EQ(statement.fetch_next(), result::ok) << statement.error_text();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"1*hah*a*hah*", "2*hah*b*hah*"}));
    EXPECT_EQ(statement.error_text(), "");
}

// Needs no database, so it is a plain test that runs once. It checks the writer of the records and
// the checker above against each other.
TEST(DiagnosticsText, RecordsFollowOneAnother) {
    const std::string text = statement_error_text({{"42000", -7, "first"}, {"01004", 12, "cut [short]"}});
    EXPECT_EQ(text, "[state: 42000][native: -7][message: first][state: 01004][native: 12][message: cut [short]]");
    EXPECT_TRUE(well_formed_error_text(text));
    EXPECT_EQ(statement_error_text({}), "");
    // Each text breaks one rule: no record at all, a state of four characters, a native code
    // without digits, no closing bracket, and no native part.
    for (const char* malformed : {"", "[state: 4200][native: 1][message: m]", "[state: 42000][native: ][message: m]",
                                  "[state: 42000][native: 1][message: m", "[state: 42000][message: m]"}) {
        EXPECT_FALSE(well_formed_error_text(malformed)) << malformed;
    }
}

KESTALIB_ON_EVERY_BACKEND(Diagnostics);

}  // namespace
}  // namespace kestalib
