/*
 * Sets up a temporary folder with the two ODBC ini files on first use, points the process's
 * environment at it, and hands out logins for the data sources named there. The constructor reads
 * the PostgreSQL server's state before it calls write_ini_files(), which adds that data source
 * only when pg_server_ is filled. The PostgreSQL login waits for the first request, when an
 * administrator's connection creates a role and schema for this process. use() then passes a login
 * on through environment variables.
 */
#include "odbc_sandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

namespace kestalib_testing {

namespace {

constexpr const char* sqlite_source = "KestaTestSQLite";
constexpr const char* pg_source = "KestaTestPostgreSQL";
constexpr const char* stepping_sqlite_source = "KestaTestSQLiteStepping";

// Splits each line at its first equals sign, so "password=a=b" gives password the value "a=b". A
// line without one is skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> read_state(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

}  // namespace

std::string_view backend_name(Backend backend) { return backend == Backend::sqlite ? "SQLite" : "PostgreSQL"; }

// For the digits 00ff this gives X'00ff' on SQLite and '\x00ff'::bytea on PostgreSQL. The digits
// are not checked.
std::string Dialect::bytes(std::string_view hex) const {
    return std::string(bytes_prefix).append(hex).append(bytes_suffix);
}

const Dialect& dialect(Backend backend) {
    static const Dialect sqlite{"DOUBLE", "BLOB", "X'", "'"};
    static const Dialect postgres{"DOUBLE PRECISION", "BYTEA", "'\\x", "'::bytea"};
    return backend == Backend::sqlite ? sqlite : postgres;
}

OdbcSandbox& OdbcSandbox::instance() {
    static OdbcSandbox sandbox;
    return sandbox;
}

OdbcSandbox::OdbcSandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestalib-odbc.XXXXXX").string();
    // mkdtemp writes the real name over the X's in place, so pattern holds the folder's path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder in " + pattern);
    folder_ = pattern;

    const char* state = std::getenv("KESTALIB_TEST_PG");
    if (state == nullptr || *state == '\0') {
        pg_problem_ = "KESTALIB_TEST_PG is not set (ctest starts the test server and sets it)";
    } else {
        auto values = read_state(state);
        pg_server_ = PgServer{values["port"], values["user"], values["password"]};
    }
    write_ini_files();
    setenv("ODBCSYSINI", folder_.c_str(), 1);
    setenv("ODBCINI", (folder_ / "odbc.ini").c_str(), 1);
    // The tests give their settings through the environment alone.
    setenv("KESTALIB_CONFIG", (folder_ / "no-such-kestalib.conf").c_str(), 1);
}

// The role stays: the drivers are already shut down while statics go, and the
// test server goes with its folder when the fixture stops it.
OdbcSandbox::~OdbcSandbox() {
    // The error_code overload reports a failure instead of throwing, and an exception leaving a
    // destructor would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void OdbcSandbox::write_ini_files() const {
    std::ofstream drivers(folder_ / "odbcinst.ini");
    // The drivers stay loaded after their last connection closes, so that
    // LeakSanitizer can still name them in the sanitizer build.
    drivers << "[Kesta Test SQLite]\nDriver = " << KESTALIB_SQLITE_DRIVER << "\nDontDLClose = 1\n\n"
            << "[Kesta Test PostgreSQL]\nDriver = " << KESTALIB_PG_DRIVER << "\nDontDLClose = 1\n";
    std::ofstream sources(folder_ / "odbc.ini");
    sources << "[" << sqlite_source << "]\nDriver = Kesta Test SQLite\nDatabase = " << (folder_ / "test.db").string()
            << "\n\n[" << stepping_sqlite_source
            << "]\nDriver = Kesta Test SQLite\nDatabase = " << (folder_ / "test.db").string() << "\nStepAPI = 1\n";
    if (pg_server_) {
        sources << "\n[" << pg_source
                << "]\nDriver = Kesta Test PostgreSQL\nServername = 127.0.0.1\nPort = " << pg_server_->port
                << "\nDatabase = postgres\n";
    }
    // Flushing here brings out write errors while they can still be thrown; a file that failed to
    // open is caught too, since its stream stays failed.
    if (!drivers.flush() || !sources.flush()) throw std::runtime_error("cannot write the ini files");
}

Login OdbcSandbox::postgres_login() {
    if (!pg_server_) throw std::runtime_error("no PostgreSQL test server: " + pg_problem_);
    if (!pg_role_) {
        // Process 4242 gets the role kestalib_4242. Letters, digits and an underscore need no
        // quoting in the statements below.
        const std::string role = "kestalib_" + std::to_string(getpid());
        Login login{pg_source, role, "pw_" + role};
        DirectConnection admin({pg_source, pg_server_->user, pg_server_->password});
        // A process of an earlier run with the same id may have left them.
        admin.execute("DROP SCHEMA IF EXISTS " + role + " CASCADE");
        // The schema has to go first, because PostgreSQL refuses to drop a role that still owns
        // objects.
        admin.execute("DROP ROLE IF EXISTS " + role);
        admin.execute("CREATE ROLE " + role + " LOGIN PASSWORD '" + login.password + "'");
        // With no name given, the schema takes the role's name, which PostgreSQL's default search
        // path looks up first.
        admin.execute("CREATE SCHEMA AUTHORIZATION " + role);
        // Stored only after every statement has succeeded, so a throw above leaves it empty and
        // the next call starts again from the drops.
        pg_role_ = login;
    }
    return *pg_role_;
}

Login OdbcSandbox::stepping_sqlite_login() const { return {stepping_sqlite_source, "", ""}; }

Login OdbcSandbox::login(Backend backend) {
    if (backend == Backend::sqlite) return {sqlite_source, "", ""};
    return postgres_login();
}

void OdbcSandbox::use(const Login& login) {
    setenv("KESTALIB_DSN", login.data_source.c_str(), 1);
    setenv("KESTALIB_USER", login.user.c_str(), 1);
    setenv("KESTALIB_PASSWORD", login.password.c_str(), 1);
}

}  // namespace kestalib_testing
