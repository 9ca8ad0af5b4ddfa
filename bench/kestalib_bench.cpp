// One full walk of a 100,000-row result through KestaLib against a plain ODBC
// loop over the same statement on the same data source: SQLite as the sample
// data source has it, SQLite in its step-by-step mode, and PostgreSQL, all in
// one run. Each iteration runs both halves one after the other, so
// they see the same machine at the same moment. KestaLib's walk is
// ExecuteCmds: it runs the statement, fetches every row in blocks and makes
// the text of the row it keeps. The plain loop binds the same columns and
// calls SQLFetch row by row until the rows end. The figure that matters is
// the counter kestalib_to_plain (goal: at most 0.8).
//
// PostgreSQL is the tests' throw-away server: the one ctest started when
// $KESTALIB_TEST_PG names its state, else one this program starts in a
// temporary folder and stops at its end. Without one the PostgreSQL half is
// left out with a message.

#include "direct_connection.h"
#include "kestalib/kestalib.h"
#include "odbc_sandbox.h"

#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using kestalib_testing::Backend;
using kestalib_testing::DirectConnection;
using kestalib_testing::OdbcSandbox;

constexpr std::int64_t row_count = 100000;
const std::string walk = "SELECT id, name, price FROM bench_rows";

void make_rows(DirectConnection& db, Backend backend) {
    db.execute("DROP TABLE IF EXISTS bench_rows");
    db.execute("CREATE TABLE bench_rows (id INTEGER, name VARCHAR(32), price " +
               std::string(kestalib_testing::dialect(backend).double_type) + ")");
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

// Where the rows are read: SQLite as the sample data source has it, which
// computes every row when the statement runs, or in its step-by-step mode,
// which computes each row when it is fetched, or PostgreSQL.
enum class Source { sqlite, sqlite_stepping, postgres };

void kestalib_walk(benchmark::State& state, Source source) {
    OdbcSandbox& sandbox = OdbcSandbox::instance();
    const Backend backend = source == Source::postgres ? Backend::postgres : Backend::sqlite;
    {
        DirectConnection maker(sandbox.login(backend));
        make_rows(maker, backend);
    }
    const kestalib_testing::Login login =
        source == Source::sqlite_stepping ? sandbox.stepping_sqlite_login() : sandbox.login(backend);
    sandbox.use(login);
    DirectConnection db(login);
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

// A PostgreSQL server of this program's own, started with the tests' script.
class OwnPgServer {
public:
    OwnPgServer() {
        std::string folder = (std::filesystem::temp_directory_path() / "kestalib-bench.XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr) {
            problem_ = "cannot make a folder for its state";
            return;
        }
        state_ = folder + "/pg.state";
        if (std::system(command("start").c_str()) != 0) {
            problem_ = "tests/kestalib/pg_server.sh could not start one (see above)";
            return;
        }
        started_ = true;
        setenv("KESTALIB_TEST_PG", state_.c_str(), 1);
    }
    ~OwnPgServer() {
        if (started_) std::system(command("stop").c_str());
        if (!state_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(state_).parent_path(), ignored);
        }
    }
    OwnPgServer(const OwnPgServer&) = delete;
    OwnPgServer& operator=(const OwnPgServer&) = delete;

    const std::string& problem() const { return problem_; }

private:
    std::string command(const char* action) const {
        return std::string("'") + KESTALIB_PG_SERVER_SCRIPT + "' " + action + " '" + state_ + "' >&2";
    }

    std::string state_;
    std::string problem_;
    bool started_ = false;
};

// Before the sandbox is first made, which reads $KESTALIB_TEST_PG once.
bool register_postgres_walk() {
    const char* given = std::getenv("KESTALIB_TEST_PG");
    if (given == nullptr || *given == '\0') {
        static OwnPgServer server;
        if (!server.problem().empty()) {
            std::fprintf(stderr, "kestalib_walk on PostgreSQL left out: %s\n", server.problem().c_str());
            return false;
        }
    }
    benchmark::RegisterBenchmark("kestalib_walk/PostgreSQL", kestalib_walk, Source::postgres)
        ->Unit(benchmark::kMillisecond);
    return true;
}

}  // namespace

BENCHMARK_CAPTURE(kestalib_walk, SQLite, Source::sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kestalib_walk, SQLiteStepping, Source::sqlite_stepping)->Unit(benchmark::kMillisecond);
[[maybe_unused]] const bool postgres_walk_registered = register_postgres_walk();
