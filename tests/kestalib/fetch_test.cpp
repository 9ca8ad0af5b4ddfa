// Moving through the rows: every Fetch mode, the ends of the result, and
// which moves run the statement again (seen by changing the table between
// moves: a run shows the change, a move that does nothing does not).

#include "kestalib_fixture.h"

#include <string>
#include <vector>

namespace kestalib_testing {
namespace {

const std::string walk = "SELECT id, name FROM walk ORDER BY id";
const std::string row1 = "1*hah*a*hah*";
const std::string row2 = "2*hah*b*hah*";
const std::string row3 = "3*hah*c*hah*";

class FetchModes : public KestaLibTest {
protected:
    void SetUp() override {
        KestaLibTest::SetUp();
        make_table("walk", "id INTEGER, name VARCHAR(10)", {"1, 'a'", "2, 'b'", "3, 'c'"});
        ASSERT_EQ(DoConnect(), 1);
    }

    void execute(const std::string& statement) { ASSERT_EQ(ExecuteCmds(statement.c_str(), 1), 1) << statement; }
};

struct Move {
    unsigned short mode;
    const std::string& expected;
};

TEST_P(FetchModes, EveryModeAndBothEnds) {
    const std::string none;
    const std::vector<Move> moves = {
        {KESTALIB_FETCH_NEXT, row2},  {KESTALIB_FETCH_LAST, row3},
        {KESTALIB_FETCH_FIRST, row1}, {KESTALIB_FETCH_PRIOR, row1},  // at the first row: stays there
        {KESTALIB_FETCH_NEXT, row2},  {KESTALIB_FETCH_NEXT, row3},
        {KESTALIB_FETCH_NEXT, none},  // past the last row, once
        {KESTALIB_FETCH_NEXT, none},  {KESTALIB_FETCH_PRIOR, row3},
        {KESTALIB_FETCH_PRIOR, row2}, {KESTALIB_FETCH_LAST, row3},
    };
    execute(walk);
    EXPECT_EQ(result(), row1);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        Fetch(moves[i].mode);
        EXPECT_EQ(result(), moves[i].expected) << "move " << i << ", mode " << moves[i].mode;
    }
}

TEST_P(FetchModes, NextPastTheEndDoesNothing) {
    execute(walk);
    for (int i = 0; i < 3; ++i) Fetch(KESTALIB_FETCH_NEXT);
    ASSERT_EQ(result(), "");
    db().execute("INSERT INTO walk VALUES (4, 'd')");
    Fetch(KESTALIB_FETCH_NEXT);
    EXPECT_EQ(result(), "") << "a run would have found the new row";
    Fetch(KESTALIB_FETCH_PRIOR);
    EXPECT_EQ(result(), row3);
    Fetch(KESTALIB_FETCH_NEXT);
    EXPECT_EQ(result(), "4*hah*d*hah*");
}

TEST_P(FetchModes, UnknownModesDoNothing) {
    for (const int mode : {0, 5, 6, 0xffff}) {
        SCOPED_TRACE(mode);
        db().execute("UPDATE walk SET name = 'a' WHERE id = 1");
        execute(walk);
        db().execute("UPDATE walk SET name = 'z' WHERE id = 1");
        Fetch(static_cast<unsigned short>(mode));
        EXPECT_EQ(result(), row1);
        Fetch(KESTALIB_FETCH_FIRST);
        EXPECT_EQ(result(), "1*hah*z*hah*");
    }
}

TEST_P(FetchModes, PriorAtTheFirstRowRunsAgain) {
    execute(walk);
    db().execute("UPDATE walk SET name = 'z' WHERE id = 1");
    Fetch(KESTALIB_FETCH_PRIOR);
    EXPECT_EQ(result(), "1*hah*z*hah*");
}

// Last on an empty result puts the row before the first (-1): a later next
// moves to row 0 and runs again, finding what arrived meanwhile.
TEST_P(FetchModes, LastOnAnEmptyResult) {
    db().execute("DELETE FROM walk");
    execute(walk);
    EXPECT_EQ(result(), "");
    Fetch(KESTALIB_FETCH_LAST);
    EXPECT_EQ(result(), "");
    db().execute("INSERT INTO walk VALUES (1, 'a')");
    Fetch(KESTALIB_FETCH_NEXT);
    EXPECT_EQ(result(), row1);
}

struct Step {
    const std::string* statement;  // null: Fetch(next)
    const std::string& expected;
};

TEST_P(FetchModes, SameTextKeepsTheRowOtherTextStartsOver) {
    const std::string spaced = walk + " ";
    const std::string later = "SELECT id, name FROM walk WHERE id > 1 ORDER BY id";
    const std::vector<Step> steps = {
        {&walk, row1},   {nullptr, row2}, {&walk, row2},  // same text: stays on row 2
        {&spaced, row1},                                  // one byte more is another text
        {nullptr, row2}, {&later, row2},  {nullptr, row3}, {&walk, row1},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].statement == nullptr) {
            Fetch(KESTALIB_FETCH_NEXT);
        } else {
            execute(*steps[i].statement);
        }
        EXPECT_EQ(result(), steps[i].expected) << "step " << i;
    }
}

TEST_P(FetchModes, EndQueryGoesBackToTheFirstRowOnTheNextRun) {
    execute(walk);
    Fetch(KESTALIB_FETCH_LAST);
    EndQuery();
    EXPECT_EQ(result(), row3) << "EndQuery changes nothing but the row number";
    execute(walk);
    EXPECT_EQ(result(), row1);
}

KESTALIB_ON_EVERY_BACKEND(FetchModes);

}  // namespace
}  // namespace kestalib_testing
