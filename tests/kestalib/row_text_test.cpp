// Row texts as the drivers deliver them: every column's value and "*hah*",
// NULL as nothing but the separator, byte strings left out altogether.

#include "kestalib_fixture.h"

#include <string>
#include <vector>

namespace kestalib_testing {
namespace {

class RowText : public KestaLibTest {
protected:
    void SetUp() override {
        KestaLibTest::SetUp();
        ASSERT_EQ(DoConnect(), 1);
    }

    // The text of the single row of `statement_text`.
    std::string row_of(const std::string& statement_text) {
        EXPECT_EQ(ExecuteCmds(statement_text.c_str(), 1), 1) << statement_text;
        return result();
    }
};

TEST_P(RowText, DescribedRow) {
    make_table("items", "id INTEGER, name VARCHAR(10), price " + std::string(sql().double_type), {"7, 'abc', 1.5"});
    EXPECT_EQ(row_of("SELECT id, name, price FROM items"), "7*hah*abc*hah*1.500000*hah*");
}

TEST_P(RowText, NullGivesOnlyTheSeparator) {
    make_table("items", "id INTEGER, name VARCHAR(10), price " + std::string(sql().double_type) + ", n SMALLINT",
               {"1, NULL, NULL, NULL"});
    EXPECT_EQ(row_of("SELECT id, name, price, n FROM items"), "1*hah**hah**hah**hah*");
}

TEST_P(RowText, ByteStringsAreLeftOut) {
    make_table("items", "id INTEGER, cover " + std::string(sql().bytes_type) + ", name VARCHAR(10)",
               {"1, " + sql().bytes("89504E47") + ", 'one'", "2, NULL, 'two'"});
    const std::string statement_text = "SELECT id, cover, name FROM items ORDER BY id";
    EXPECT_EQ(row_of(statement_text), "1*hah*one*hah*");
    Fetch(KESTALIB_FETCH_NEXT);
    EXPECT_EQ(result(), "2*hah*two*hah*");
}

struct ValueCase {
    const char* type;  // "DOUBLE" stands for the backend's double type
    const char* literal;
    const char* sqlite_text;
    const char* pg_text;
};

// Each value alone in a column of its type, after an id that keeps the row
// text from being empty. Every case has a table of its own: SQLite takes a
// column's type from the schema it knew when the statement was prepared.
TEST_P(RowText, ValueTexts) {
    const std::vector<ValueCase> cases = {
        {"INTEGER", "-2147483648", "-2147483648", "-2147483648"},
        {"SMALLINT", "-32768", "-32768", "-32768"},
        {"DOUBLE", "-0.25", "-0.250000", "-0.250000"},
        {"DOUBLE", "1e20", "100000000000000000000.000000", "100000000000000000000.000000"},
        {"DOUBLE", "0.0000004", "0.000000", "0.000000"},
        {"REAL", "2.5", "2.500000", "2.500000"},
        {"VARCHAR(10)", "''", "", ""},
        // Values that fill their declared size: the sign and point of a
        // decimal, and characters of more than one byte.
        {"VARCHAR(3)", "'äöü'", "äöü", "äöü"},
        {"CHAR(3)", "'ab'", "ab", "ab "},
        {"DECIMAL(5,2)", "-123.45", "-123.45", "-123.45"},
        {"BIGINT", "-9000000000", "-9000000000", "-9000000000"},
        {"DATE", "'2024-05-06'", "2024-05-06", "2024-05-06"},
        {"TIME", "'07:08:09'", "07:08:09", "07:08:09"},
        {"TIMESTAMP", "'2024-05-06 07:08:09'", "2024-05-06 07:08:09", "2024-05-06 07:08:09"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ValueCase& c = cases[i];
        const std::string type = std::string(c.type) == "DOUBLE" ? std::string(sql().double_type) : c.type;
        SCOPED_TRACE(type + " " + c.literal);
        const std::string table = "value_" + std::to_string(i);
        make_table(table, "id INTEGER, v " + type, {std::string("1, ") + c.literal});
        const std::string expected = backend() == Backend::sqlite ? c.sqlite_text : c.pg_text;
        EXPECT_EQ(row_of("SELECT id, v FROM " + table), "1*hah*" + expected + "*hah*");
    }
}

// A "%f" text far longer than three characters per byte of the value comes
// out whole. The drivers parse the value from text themselves, so only its
// shape is certain: a sign, 101 digits, the point and six zeros.
TEST_P(RowText, HugeDoubleComesOutWhole) {
    make_table("items", "v " + std::string(sql().double_type), {"-1e100"});
    const std::string text = row_of("SELECT v FROM items");
    ASSERT_EQ(text.size(), 1u + 101u + 7u + 5u) << text;
    EXPECT_EQ(text.substr(0, 2), "-1");
    EXPECT_EQ(text.find_first_not_of("0123456789", 1), 102u) << text;
    EXPECT_EQ(text.substr(102), ".000000*hah*");
}

// Integers are read as 64 bits: SQLite's INTEGER and both servers' BIGINT
// hold values that 32 bits would cut (the largest came out as -1).
TEST_P(RowText, SixtyFourBitIntegers) {
    struct Case {
        const char* type;
        const char* value;
    };
    std::vector<Case> cases = {{"BIGINT", "9223372036854775807"},
                               {"BIGINT", "-9223372036854775808"},
                               {"BIGINT", "4294967296"},
                               {"INTEGER", "-2147483648"}};
    // A PostgreSQL INTEGER holds 32 bits only.
    if (backend() == Backend::sqlite) {
        cases.push_back({"INTEGER", "9223372036854775807"});
        cases.push_back({"INTEGER", "-9223372036854775808"});
        cases.push_back({"INTEGER", "-4294967297"});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].type) + " " + cases[i].value);
        const std::string table = "wide_" + std::to_string(i);
        // The smallest value goes in as an expression: both servers read the
        // digits of a literal as a positive number first, which does not fit.
        const std::string value = cases[i].value;
        const std::string literal = value == "-9223372036854775808" ? "-9223372036854775807 - 1" : value;
        make_table(table, std::string("v ") + cases[i].type, {literal});
        EXPECT_EQ(row_of("SELECT v FROM " + table), std::string(cases[i].value) + "*hah*");
    }
}

// A text value longer than the room its column gets comes out whole, read
// again in pieces: far longer than the room of any column, characters of
// two bytes, and (on SQLite, which does not hold a VARCHAR to its size)
// a declared size far below the value.
TEST_P(RowText, LongTextComesOutWhole) {
    const bool sqlite = backend() == Backend::sqlite;
    make_table("items", std::string("id INTEGER, body TEXT, short ") + (sqlite ? "VARCHAR(255)" : "TEXT"));
    std::string umlauts;
    for (int i = 0; i < 5000; ++i) umlauts += "\xc3\xa4";
    const std::vector<std::string> bodies = {std::string(3000, 'x'), std::string(70000, 'y'), umlauts};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        db().execute("INSERT INTO items VALUES (" + std::to_string(i + 1) + ", '" + bodies[i] + "', '" +
                     std::string(3000 + i, 's') + "')");
    }
    const std::string statement_text = "SELECT id, body, short FROM items ORDER BY id";
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(i);
        if (i == 0) {
            ASSERT_EQ(ExecuteCmds(statement_text.c_str(), 1), 1);
        } else {
            Fetch(KESTALIB_FETCH_NEXT);
        }
        const std::string expected =
            std::to_string(i + 1) + "*hah*" + bodies[i] + "*hah*" + std::string(3000 + i, 's') + "*hah*";
        const std::string text = result();
        ASSERT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
    }
}

KESTALIB_ON_EVERY_BACKEND(RowText);

}  // namespace
}  // namespace kestalib_testing
