// One full walk of a 100,000-row result through KestaLib against a plain ODBC
// loop over the same statement on the same SQLite data source. Each iteration
// runs both halves one after the other, so they see the same machine at the
// same moment. KestaLib's walk is ExecuteCmds: it runs the statement, fetches
// every row into its row-wise buffer and makes each row's text. The plain
// loop binds the same columns and calls SQLFetch until the rows end. The
// figure that matters is the counter kestalib_to_plain (goal: at most 1.3).

#include "direct_connection.h"
#include "kestalib/kestalib.h"
#include "odbc_sandbox.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

namespace {

using kestalib_testing::Backend;
using kestalib_testing::DirectConnection;
using kestalib_testing::OdbcSandbox;

constexpr std::int64_t row_count = 100000;
const std::string walk = "SELECT id, name, price FROM bench_rows";

void make_rows(DirectConnection& db) {
    db.execute("DROP TABLE IF EXISTS bench_rows");
    db.execute("CREATE TABLE bench_rows (id INTEGER, name VARCHAR(32), price DOUBLE)");
    db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(row_count) +
               ") INSERT INTO bench_rows SELECT i, 'song ' || i, i * 0.25 FROM n");
}

// The peer: the same statement, the same three columns bound, SQLFetch until
// no data. Returns the rows seen, or -1 when a call fails.
std::int64_t plain_walk(SQLHDBC connection) {
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &statement))) return -1;
    SQLINTEGER id = 0;
    std::array<SQLCHAR, 129> name{};
    SQLDOUBLE price = 0;
    std::array<SQLLEN, 3> lengths{};
    std::int64_t rows = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(walk.c_str())), SQL_NTS)) &&
        SQL_SUCCEEDED(SQLBindCol(statement, 1, SQL_C_LONG, &id, sizeof id, &lengths[0])) &&
        SQL_SUCCEEDED(SQLBindCol(statement, 2, SQL_C_CHAR, name.data(), name.size(), &lengths[1])) &&
        SQL_SUCCEEDED(SQLBindCol(statement, 3, SQL_C_DOUBLE, &price, sizeof price, &lengths[2]))) {
        SQLRETURN rc;
        rows = 0;
        while (SQL_SUCCEEDED(rc = SQLFetch(statement))) {
            benchmark::DoNotOptimize(id);
            benchmark::DoNotOptimize(price);
            ++rows;
        }
        if (rc != SQL_NO_DATA) rows = -1;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return rows;
}

void kestalib_walk(benchmark::State& state) {
    OdbcSandbox& sandbox = OdbcSandbox::instance();
    sandbox.use(Backend::sqlite);
    DirectConnection db(sandbox.login(Backend::sqlite));
    make_rows(db);
    if (DoConnect() != 1) {
        state.SkipWithError("KestaLib cannot connect");
        return;
    }
    // Both halves see every row: the last row's text, and the plain count.
    ExecuteCmds(walk.c_str(), 1);
    Fetch(KESTALIB_FETCH_LAST);
    const std::string last = "100000*hah*song 100000*hah*25000.000000*hah*";
    if (GetResult() != last || plain_walk(db.handle()) != row_count) {
        state.SkipWithError("the two walks do not see the same rows");
        DisConnect();
        return;
    }
    EndQuery();

    using Milliseconds = std::chrono::duration<double, std::milli>;
    Milliseconds kestalib_time{0};
    Milliseconds plain_time{0};
    bool same = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int ran = ExecuteCmds(walk.c_str(), 1);
        const auto walked = std::chrono::steady_clock::now();
        const std::int64_t plain_rows = plain_walk(db.handle());
        const auto fetched = std::chrono::steady_clock::now();
        same = same && ran == 1 && plain_rows == row_count;
        kestalib_time += walked - start;
        plain_time += fetched - walked;
    }
    DisConnect();
    if (!same) {
        state.SkipWithError("a walk failed during the timed runs");
        return;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(row_count);
    state.counters["kestalib_ms"] = kestalib_time.count() / iterations;
    state.counters["plain_ms"] = plain_time.count() / iterations;
    state.counters["kestalib_to_plain"] = kestalib_time / plain_time;
}

}  // namespace

BENCHMARK(kestalib_walk)->Unit(benchmark::kMillisecond);
