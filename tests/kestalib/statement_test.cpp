// Statements without rows, and statements that fail.

#include "kestalib_fixture.h"

#include <string>
#include <vector>

namespace kestalib_testing {
namespace {

const std::string items_walk = "SELECT id, name FROM items ORDER BY id";

class Statements : public KestaLibTest {
protected:
    void SetUp() override {
        KestaLibTest::SetUp();
        make_table("items", "id INTEGER PRIMARY KEY, name VARCHAR(10)", {"1, 'a'", "2, 'b'", "3, 'c'"});
        ASSERT_EQ(DoConnect(), 1);
    }

    // Leaves a non-empty result, so that a test sees it emptied.
    void stand_on_second_row() {
        ASSERT_EQ(ExecuteCmds(items_walk.c_str(), 1), 1);
        Fetch(KESTALIB_FETCH_NEXT);
        ASSERT_EQ(result(), "2*hah*b*hah*");
    }
};

struct Change {
    const char* statement;
    const char* check;  // a query whose one value shows the change
    const char* expected;
};

TEST_P(Statements, WithoutRowsRunAndLeaveAnEmptyResult) {
    const std::vector<Change> changes = {
        {"UPDATE items SET name = 'q' WHERE id = 2", "SELECT name FROM items WHERE id = 2", "q"},
        {"UPDATE items SET name = 'r' WHERE id = 99", "SELECT COUNT(*) FROM items WHERE name = 'r'", "0"},
        {"INSERT INTO items VALUES (4, 'd')", "SELECT COUNT(*) FROM items", "4"},
        {"CREATE TABLE more_items (id INTEGER)", "SELECT COUNT(*) FROM more_items", "0"},
        {"DELETE FROM items WHERE id > 1", "SELECT COUNT(*) FROM items", "1"},
    };
    db().execute("DROP TABLE IF EXISTS more_items");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.statement);
        db().execute("DELETE FROM items");
        db().execute("INSERT INTO items VALUES (1, 'a'), (2, 'b'), (3, 'c')");
        stand_on_second_row();
        EXPECT_EQ(ExecuteCmds(change.statement, 0), 1);
        EXPECT_EQ(result(), "");
        EXPECT_EQ(db().text(change.check), change.expected);
    }
}

struct Failure {
    const char* statement;
    int returns_rows;
};

TEST_P(Statements, FailuresReturnZeroAndAnEmptyResult) {
    const std::vector<Failure> failures = {
        {"SELEKT 1", 1},
        {"SELECT * FROM no_such_table", 1},
        {"SELECT id, FROM items", 1},
        {"UPDATE no_such_table SET x = 1", 0},
        {"INSERT INTO items VALUES (1, 'again')", 0},  // the key is taken
        {"SELEKT 1", 0},
    };
    for (const Failure& failure : failures) {
        SCOPED_TRACE(failure.statement);
        stand_on_second_row();
        EXPECT_EQ(ExecuteCmds(failure.statement, failure.returns_rows), 0);
        EXPECT_EQ(result(), "");
    }
    EXPECT_EQ(db().text("SELECT name FROM items WHERE id = 1"), "a");
}

TEST_P(Statements, NoTextIsAFailure) {
    stand_on_second_row();
    EXPECT_EQ(ExecuteCmds(nullptr, 1), 0);
    EXPECT_EQ(result(), "");
    // The last statement is still the one before.
    Fetch(KESTALIB_FETCH_FIRST);
    EXPECT_EQ(result(), "1*hah*a*hah*");
}

// Moving after a failed run runs the failing text again: still nothing.
TEST_P(Statements, FetchAfterAFailureGivesNothing) {
    ASSERT_EQ(ExecuteCmds("SELECT * FROM no_such_table", 1), 0);
    for (const unsigned short mode :
         {KESTALIB_FETCH_NEXT, KESTALIB_FETCH_FIRST, KESTALIB_FETCH_LAST, KESTALIB_FETCH_PRIOR}) {
        Fetch(mode);
        EXPECT_EQ(result(), "") << "mode " << mode;
    }
}

KESTALIB_ON_EVERY_BACKEND(Statements);

// SQLite in its step-by-step mode computes each row when it is fetched, so a
// row that cannot be computed fails the fetch in the middle of the walk: the
// items_walk ends there and the call still succeeds with the rows before.
TEST(StatementsOnSQLite, FetchFailureEndsTheWalk) {
    OdbcSandbox::instance().use(OdbcSandbox::instance().stepping_sqlite_login());
    DirectConnection db(OdbcSandbox::instance().login(Backend::sqlite));
    db.execute("DROP TABLE IF EXISTS items");
    db.execute("CREATE TABLE items (id INTEGER)");
    db.execute("INSERT INTO items VALUES (1), (2), (3), (4)");
    ASSERT_EQ(DoConnect(), 1);
    // abs() of the smallest integer overflows, on row 3 (in insertion order:
    // ORDER BY would compute every row before the first).
    const char* statement = "SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE id END FROM items";
    EXPECT_EQ(ExecuteCmds(statement, 1), 1);
    EXPECT_EQ(std::string(GetResult()), "1*hah*");
    Fetch(KESTALIB_FETCH_LAST);
    EXPECT_EQ(std::string(GetResult()), "2*hah*") << "the items_walk counted the rows before the failure";
    DisConnect();
}

}  // namespace
}  // namespace kestalib_testing
