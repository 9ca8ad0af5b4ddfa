// The walk through a result fetched in blocks: every row once, in order, and
// the one row wanted, at every place relative to the blocks, read whole.

#include "backends.h"
#include "direct_connection.h"
#include "odbc_sandbox.h"
#include "query_connection.h"
#include "query_statement.h"
#include "result_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace kestalib {
namespace {

using kestalib_testing::Backend;
using kestalib_testing::DirectConnection;
using kestalib_testing::OdbcSandbox;

constexpr int row_count = 700;
// Rows with a text far longer than the room of its column (1021 bytes for
// the 255 characters both drivers report): at the start, on both sides of
// the first block boundary (rows of this width come 248 to a block) and at
// the end.
const std::set<int> long_rows = {0, 247, 248, 249, 699};

std::string body_of(int row) { return long_rows.contains(row) ? std::string(3000 + row, 'z') : "b" + std::to_string(row); }

std::string text_of(int row) { return std::to_string(row) + "*hah*" + body_of(row) + "*hah*"; }

class BlockFetch : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        const kestalib_testing::Login login = OdbcSandbox::instance().login(GetParam());
        settings_ = {login.data_source, login.user, login.password};
        DirectConnection db(login);
        db.execute("DROP TABLE IF EXISTS blocks");
        // SQLite keeps longer values than a VARCHAR declares; PostgreSQL
        // reports its VARCHAR without a size as 255 characters.
        db.execute(std::string("CREATE TABLE blocks (id INTEGER, body ") +
                   (GetParam() == Backend::sqlite ? "VARCHAR(255))" : "VARCHAR)"));
        db.execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                   std::to_string(row_count - 1) + ") INSERT INTO blocks SELECT i, 'b' || i FROM n");
        for (const int row : long_rows) {
            db.execute("UPDATE blocks SET body = '" + body_of(row) + "' WHERE id = " + std::to_string(row));
        }
        ASSERT_EQ(connection_.connect(settings_), result::ok) << connection_.last_message();
    }

    ConnectionSettings settings_;
    QueryConnection connection_;
};

// Every row's values fetched: short texts come as they are, long ones at
// least up to their room (whole where the driver can give a block row again).
TEST_P(BlockFetch, EveryRowOnce) {
    QueryStatement statement(connection_.handle());
    ASSERT_EQ(statement.open("SELECT id, body FROM blocks ORDER BY id"), result::ok) << statement.error_text();
    EXPECT_GT(statement.rowset_limit(), 1u) << "the driver fetches in blocks";
    int rows = 0;
    while (statement.has_row()) {
        std::string text;
        statement.append_row_text(text);
        if (long_rows.contains(rows)) {
            EXPECT_EQ(text.substr(0, 1000), text_of(rows).substr(0, 1000)) << "row " << rows;
        } else {
            EXPECT_EQ(text, text_of(rows)) << "row " << rows;
        }
        ASSERT_EQ(statement.fetch_next(), result::ok) << statement.error_text();
        ++rows;
    }
    EXPECT_EQ(rows, row_count);
    EXPECT_EQ(statement.error_text(), "");
}

// Only one row's values wanted, anywhere relative to the blocks (or nowhere):
// every row is still counted, and that one comes alone and whole.
TEST_P(BlockFetch, OnlyOneRowWantedAnywhere) {
    for (const std::int64_t wanted : {-1, 0, 1, 7, 8, 247, 248, 249, 300, 699, 700}) {
        SCOPED_TRACE(wanted);
        QueryStatement statement(connection_.handle());
        ASSERT_EQ(statement.open("SELECT id, body FROM blocks ORDER BY id", wanted), result::ok)
            << statement.error_text();
        int rows = 0;
        while (statement.has_row()) {
            if (rows == wanted) {
                std::string text;
                statement.append_row_text(text);
                EXPECT_EQ(text, text_of(rows));
            }
            ASSERT_EQ(statement.fetch_next(), result::ok) << statement.error_text();
            ++rows;
        }
        EXPECT_EQ(rows, row_count);
        EXPECT_EQ(statement.error_text(), "");
    }
}

KESTALIB_ON_EVERY_BACKEND(BlockFetch);

}  // namespace
}  // namespace kestalib
